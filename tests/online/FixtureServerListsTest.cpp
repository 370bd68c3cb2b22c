/*
 * Checks the fixture server the other tests rely on: it puts its own origin into list texts,
 * serves bodies set for a single path and returns to the files on disk once its switches are
 * cleared.
 */
#include "support/FixtureServer.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using strumwell::test::FixtureServer;

namespace
{
std::string fetch (const std::string& address)
{
    juce::URL url (address);
    std::unique_ptr<juce::InputStream> in (url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                                       .withConnectionTimeoutMs (5000)));
    // A failed connection gives no stream. The marker text then makes the comparison fail readably
    // instead of following a null pointer.
    return in != nullptr ? in->readEntireStreamAsString().toStdString() : std::string ("(unreachable)");
}
} // namespace

TEST (FixtureServerLists, ServesListsWithItsOwnOriginAndPerPathBodies)
{
    FixtureServer server (std::string (STRUMWELL_FIXTURE_DIR) + "/server");
    const auto listUrl = server.origin() + "/archive/STRUMWELL/AllVDL7_2.lst";
    const auto list = fetch (listUrl);
    EXPECT_NE (list.find ("\"vdl_url\":\"" + server.origin() + "/archive/STRUMWELL/VDLF7_2/\""), std::string::npos) << list;
    // The slash directly after the host marks an address that was left as it stands in the file.
    EXPECT_EQ (list.find ("http://127.0.0.1/"), std::string::npos);

    server.setBody ("/archive/STRUMWELL/StrumwellMIDIPortName7.json", "[\"Other\",\"http://127.0.0.1/x\"]");
    EXPECT_EQ (fetch (server.origin() + "/archive/STRUMWELL/StrumwellMIDIPortName7.json"),
               "[\"Other\",\"" + server.origin() + "/x\"]");
    server.setBody ("/archive/STRUMWELL/not-there.bin", "http://127.0.0.1/");
    EXPECT_EQ (fetch (server.origin() + "/archive/STRUMWELL/not-there.bin"), "http://127.0.0.1/") << "only list texts are rewritten";

    server.clearSwitches();
    // The replaced body is gone and the file is served again, down to its final line break.
    EXPECT_EQ (fetch (server.origin() + "/archive/STRUMWELL/StrumwellMIDIPortName7.json"),
               "[\"TRX-5\",\"Strumwell Device\",\"Simulated Device\",\"\"]\n");
}
