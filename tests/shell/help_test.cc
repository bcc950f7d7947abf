// help NAME: the section of every command, in both help files, and the
// texts around them that are no section.
#include "shell/help.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/commands.h"
#include "tests/fakes/session_fixture.h"

namespace tv {
namespace {

class HelpTest : public testing::SessionFixture {};

TEST_F(HelpTest, EveryCommandNameHasItsSectionInBothLanguages) {
  for (const char* pair : {"srlcmds.txt tessarav.hlp", "srlcmds.chi tessachi.hlp"}) {
    const std::string names(pair);
    const std::string commands = names.substr(0, names.find(' '));
    const std::string help = testing::readDataFile(names.substr(names.find(' ') + 1));
    files.put(commands, testing::readDataFile(commands));
    ASSERT_TRUE(loadCommandFile(commands.c_str()));
    const CommandTable& table = *commandState.commandTable;
    for (std::size_t i = 0; i < table.nameStarts.size(); ++i) {
      const std::string name = table.names.substr(table.nameStarts[i], table.nameLengths[i]);
      SCOPED_TRACE(commands + ": " + name);
      std::optional<std::string> section = helpSection(help, name.c_str());
      ASSERT_TRUE(section.has_value());
      // A section is short and starts with a heading in the first column.
      EXPECT_LT(std::count(section->begin(), section->end(), '\n'), 40);
      EXPECT_NE(section->front(), ' ');
    }
  }
}

TEST_F(HelpTest, SectionsHoldTheirHeadingsAndTheTextBelowOnly) {
  const std::string help = testing::readDataFile("tessarav.hlp");
  // Two headings share one text.
  std::optional<std::string> section = helpSection(help, "new0");
  ASSERT_TRUE(section);
  EXPECT_TRUE(section->starts_with("new <name> [-v=<format>]"));
  EXPECT_NE(section->find("\nnew0 <name>"), std::string::npos);
  EXPECT_NE(section->find("      3  V2.0"), std::string::npos);
  // A blank line inside a section belongs to it; the next heading does not.
  section = helpSection(help, "INFO");
  ASSERT_TRUE(section);
  EXPECT_NE(section->find("The status line:"), std::string::npos);
  EXPECT_EQ(section->find("waste"), std::string::npos);
  // One-line sections stand alone; a sentence that starts with a command's
  // name ("Type letters come from ...") is none.
  EXPECT_EQ(helpSection(help, "echo"),
            std::optional<std::string>("echo <text>       shows the text, blanks included\n"));
  section = helpSection(help, "cat");
  ASSERT_TRUE(section);
  EXPECT_EQ(section->find("Type letters come"), std::string::npos);
  EXPECT_FALSE(helpSection(help, "nosuch"));
}

TEST_F(HelpTest, HelpWithANameShowsItsSectionAndNotACommandOtherwise) {
  files.put("tessarav.hlp", testing::readDataFile("tessarav.hlp"));
  EXPECT_EQ(run("help rmdir").substr(0, 13), "rd <path>    ");
  EXPECT_EQ(run("help frobnicate"), "Not a command: frobnicate\n");
  // Without a name, and in batch, the whole text as it is.
  EXPECT_EQ(run("help"), testing::readDataFile("tessarav.hlp"));
  // With a pager installed the text goes there.
  static std::string paged;
  helpState.showPaged = [](std::string_view text) { paged = text; };
  EXPECT_EQ(run("? md"), "");
  EXPECT_TRUE(paged.starts_with("md <path>"));
  resetHelpState();
}

}  // namespace
}  // namespace tv
