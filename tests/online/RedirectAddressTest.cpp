/*
 * Checks how the target of a redirect is worked out from the address asked for and the location
 * given: relative forms are completed, and anything that does not end up as a usable http or https
 * address gives an empty string.
 */
#include "online/RedirectAddress.h"

#include <gtest/gtest.h>

TEST (RedirectAddress, ResolvesEveryFormAgainstTheAddressAskedForAndFollowsOnlyHttp)
{
    // Port, query and fragment are all present to show what is inherited. sibling.lst keeps host,
    // port and folder but drops ?x=1#top, while ?y=2 keeps the whole path and replaces only the
    // query.
    const std::string from = "http://127.0.0.1:8765/archive/STRUMWELL/list.lst?x=1#top";
    const struct
    {
        const char* location;
        const char* expected; // "" : refused
    } rows[] = {
        { "https://other.example/a.zip", "https://other.example/a.zip" },
        { "HTTP://other.example/a#part", "HTTP://other.example/a" },
        { "//localhost:8765/b.lst", "http://localhost:8765/b.lst" },
        { "/root.lst", "http://127.0.0.1:8765/root.lst" },
        { "sibling.lst", "http://127.0.0.1:8765/archive/STRUMWELL/sibling.lst" },
        { "?y=2", "http://127.0.0.1:8765/archive/STRUMWELL/list.lst?y=2" },
        { "  /padded.lst \r\n", "http://127.0.0.1:8765/padded.lst" },
        { "ftp://127.0.0.1/a.zip", "" },
        { "file:///etc/passwd", "" },
        { "javascript:alert(1)", "" },
        { "http:///no-host", "" },
        { "/with space", "" },
        { "/with\x01control", "" },
        { "", "" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (RedirectAddress::resolve (from, row.location), row.expected) << row.location;

    EXPECT_EQ (RedirectAddress::resolve ("http://h:1", "a.lst"), "http://h:1/a.lst") << "an address without a path";
    EXPECT_EQ (RedirectAddress::resolve ("file:///x", "/y"), "") << "only an http address redirects";
}
