/*
 * Checks how HelpFacility builds a topic address, either from the help address set through
 * SetHelpAddress or from a file or address named in the call. It also checks that ShowHelpContext
 * calls the installed opener only when there is an address to open.
 */
#include <gtest/gtest.h>

#include "toolkit/HelpFacility.h"

TEST(HelpFacility, TopicAddressFromFileOrHelpAddress)
{
    int opened = 0;
    // The opener counts its calls and opens nothing, so the test can see how often ShowHelpContext
    // reached it.
    HelpFacility::SetHelpOpener([&](const QUrl&) {
        ++opened;
        return true;
    });

    // Nothing to open: no browser, and the caller learns it.
    HelpFacility::SetHelpAddress(QUrl());
    EXPECT_TRUE(HelpFacility::HelpTopicUrl(7).isEmpty());
    EXPECT_FALSE(HelpFacility::ShowHelpContext(7));
    EXPECT_EQ(opened, 0);

    HelpFacility::SetHelpAddress(QUrl("https://qrx-devices.example/help/qrxm.html"));
    EXPECT_EQ(HelpFacility::HelpTopicUrl(7), QUrl("https://qrx-devices.example/help/qrxm.html#context-7"));
    // Topic 0 gets no "#context-" fragment, so the help address comes back unchanged.
    EXPECT_EQ(HelpFacility::HelpTopicUrl(0), QUrl("https://qrx-devices.example/help/qrxm.html"));
    // A help file named by the caller wins over the address.
    EXPECT_EQ(HelpFacility::HelpTopicUrl(3, "/opt/qrxm/help index.html").toString(),
              "file:///opt/qrxm/help index.html#context-3");
    EXPECT_EQ(HelpFacility::HelpTopicUrl(3, "https://other.example/h.html"), QUrl("https://other.example/h.html#context-3"));
    EXPECT_TRUE(HelpFacility::ShowHelpContext(7));
    EXPECT_EQ(opened, 1);

    // Both setters are static and hold their values across tests, so they are cleared for whatever
    // runs next.
    HelpFacility::SetHelpAddress(QUrl());
    HelpFacility::SetHelpOpener({});
}
