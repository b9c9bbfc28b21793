/*
 * Checks the two address gates. IsWebAddress accepts only http and https in any letter case, or a
 * bare host read as http, for addresses taken from data. IsScriptAddress flags only javascript:
 * addresses among those the user types, even with capitals or leading blanks.
 */
#include "browser/WebAddress.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

TEST(WebAddress, OnlyHttpAndHttpsFromDataOpen)
{
    const std::pair<const char *, bool> cases[] = {
        {"http://www.example.com/", true},
        {"https://www.example.com/a?b=c", true},
        {"HTTP://WWW.EXAMPLE.COM/", true},
        {"www.example.com", true}, // the pages read a bare host as http
        {"javascript:void(document.body.innerHTML=document.cookie)", false},
        {"JavaScript:alert(1)", false},
        {"  javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false}, // read as a local file
        {"ftp://ftp.example.com/", false},
        {"about:blank", false},
        {"view-source:http://www.example.com/", false},
        {"http://", false},
        {"", false},
    };
    // Leading blanks before a script scheme, other schemes, local paths and a scheme with no host
    // are all refused.
    for (const auto &[address, web] : cases)
        EXPECT_EQ(IsWebAddress(QString::fromLatin1(address)), web) << address;
}

TEST(WebAddress, TypedAddressesAreRefusedOnlyWhenTheyRunScript)
{
    const std::pair<const char *, bool> cases[] = {
        {"javascript:alert(1)", true},
        {" JAVASCRIPT:alert(1)", true},
        {"http://www.example.com/", false},
        {"www.example.com", false},
        {"file:///home/user/page.html", false},
        {"about:blank", false},
        {"data:text/plain,hello", false},
    };
    // Only the javascript scheme counts; typed file, about and data addresses are not refused.
    for (const auto &[typed, script] : cases)
        EXPECT_EQ(IsScriptAddress(QString::fromLatin1(typed)), script) << typed;
}

} // namespace
