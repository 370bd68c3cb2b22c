/*
 * Converts text with iconv and sorts failures by cause. convertText runs the conversion through
 * runIconv and, only when the input was rejected, runs it a second time into another target to
 * learn whether the source or the target was at fault.
 */
#include "platform/TextConversion.h"

#include <cerrno>
#include <iconv.h>

namespace platform
{
namespace
{
class IconvHandle
{
public:
    IconvHandle (const char* to, const char* from) : handle (iconv_open (to, from)) {}
    ~IconvHandle()
    {
        if (isOpen())
            iconv_close (handle);
    }
    IconvHandle (const IconvHandle&) = delete;
    IconvHandle& operator= (const IconvHandle&) = delete;

    // iconv_open reports failure as -1, not as null, so the destructor must make this same test
    // before closing.
    bool isOpen() const { return handle != reinterpret_cast<iconv_t> (-1); }
    iconv_t get() const { return handle; }

private:
    iconv_t handle;
};

enum class Step
{
    done,
    badInput,
    failed
};

Step runIconv (const std::string& text, const char* from, const char* to, std::string& out)
{
    out.clear();
    IconvHandle converter (to, from);
    if (! converter.isOpen())
        return Step::failed;

    std::string buffer (text.size() * 2 + 16, '\0');
    auto* in = const_cast<char*> (text.data());
    size_t inLeft = text.size();
    size_t written = 0;

    for (;;)
    {
        // Worked out afresh on each pass, because the resize below may move the buffer; written
        // keeps the position across it.
        auto* outPtr = buffer.data() + written;
        size_t outLeft = buffer.size() - written;
        const size_t rc = iconv (converter.get(), inLeft > 0 ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        written = buffer.size() - outLeft;

        if (rc != (size_t) -1)
        {
            if (inLeft == 0)
                break;
            continue;
        }
        if (errno == E2BIG)
        {
            // iconv has left in and inLeft at the first unconverted character, so the next pass
            // goes on from there. Ten bytes of text start with a buffer of 36, which then grows to
            // 72.
            buffer.resize (buffer.size() * 2);
            continue;
        }
        // EINVAL means the text ends in the middle of a character; more room would cure neither
        // error.
        return (errno == EILSEQ || errno == EINVAL) ? Step::badInput : Step::failed;
    }

    buffer.resize (written);
    out = std::move (buffer);
    return Step::done;
}
} // namespace

ConversionResult convertText (const std::string& text, const char* fromEncoding, const char* toEncoding,
                              std::string& out)
{
    const auto step = runIconv (text, fromEncoding, toEncoding, out);
    if (step == Step::done)
        return ConversionResult::converted;
    out.clear();
    // An encoding pair that iconv does not support also ends here, since no converter could be
    // opened.
    if (step == Step::failed)
        return ConversionResult::invalidSource;

    // iconv says EILSEQ both for a broken source and for a character the target lacks: a
    // conversion into UTF-32, which holds every character, tells the two apart.
    std::string ignored;
    if (runIconv (text, fromEncoding, "UTF-32LE", ignored) != Step::done)
        return ConversionResult::invalidSource;
    return ConversionResult::notRepresentable;
}
} // namespace platform
