// Renaming a configuration file's document element in its own bytes (regbridge-instance).
#include <gtest/gtest.h>

#include "toolsupport/document_element.h"

namespace {

TEST(DocumentElement, RenamesStartAndEndTagAndNothingElse)
{
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<plant>\n  <cycTime>5</cycTime>\n</plant>\n",
         "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<pump1>\n  <cycTime>5</cycTime>\n</pump1>\n"},
        // Comments, a document type and processing instructions come first; attributes stay.
        {"<!-- <old> --><!DOCTYPE plant><?pi x?><plant a=\"1\"><plant/></plant >",
         "<!-- <old> --><!DOCTYPE plant><?pi x?><pump1 a=\"1\"><plant/></pump1 >"},
        {"<plant/>", "<pump1/>"},
        {"<plant />", "<pump1 />"},
        // A name in a multi-byte code page (GB2312 bytes of two characters).
        {"<\xb1\xc3\xd5\xbe><a/></\xb1\xc3\xd5\xbe>", "<pump1><a/></pump1>"},
    };
    for (const auto& c : cases) {
        QByteArray xml(c.before);
        EXPECT_TRUE(renameDocumentElement(xml, "pump1")) << c.before;
        EXPECT_EQ(xml, QByteArray(c.after)) << c.before;
    }
}

TEST(DocumentElement, LeavesFilesWithoutADocumentElementAlone)
{
    for (const char* bad : {"", "<?xml version=\"1.0\"?>", "<!-- open", "<plant><a/>", "<plant></other>", "text"}) {
        QByteArray xml(bad);
        EXPECT_FALSE(renameDocumentElement(xml, "pump1")) << bad;
        EXPECT_EQ(xml, QByteArray(bad));
    }
}

}  // namespace
