// Runs the skarvel-dump program on small files and checks its output and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SkarvelDump : public testing::Test {
protected:
  void SetUp() override {
    std::string Template = testing::TempDir() + "skarvel-dump-XXXXXX";
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    Dir = Template;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string File(const std::string& Name, const std::string& Content) {
    std::string Path = Dir + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Content;
    return Path;
  }

  // Runs the program with Args; returns its exit status and fills Out and Err.
  int Run(const std::string& Args) {
    std::string Cmd = std::string("'") + SKARVEL_DUMP + "' " + Args + " >'" + Dir + "/out' 2>'" +
                      Dir + "/err'";
    int Status = std::system(Cmd.c_str());
    Out = Slurp(Dir + "/out");
    Err = Slurp(Dir + "/err");
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }

  static std::string Slurp(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
  }

  std::string Dir, Out, Err;
};

}  // namespace

TEST_F(SkarvelDump, PrintsTheTreeByDefault) {
  std::string F = File("a.xml", "<?xml version=\"1.0\"?>\n<doc b=\"2\" a=\"1\"><e>text</e><!--c--></doc>\n");
  EXPECT_EQ(Run("'" + F + "'"), 0);
  EXPECT_EQ(Out, "doc a=\"1\" b=\"2\"\n  e\n    #text \"text\"\n  #comment \"c\"\n");
  EXPECT_EQ(Err, "");
  EXPECT_EQ(Run("--tree --ignore-comments '" + F + "'"), 0);
  EXPECT_EQ(Out, "doc a=\"1\" b=\"2\"\n  e\n    #text \"text\"\n");
}

TEST_F(SkarvelDump, CanonicalAndNoOutput) {
  std::string F = File("a.xml", "<doc b='2' a='1'>\n  <e/><![CDATA[<]]>&amp;</doc>");
  EXPECT_EQ(Run("--canonical '" + F + "'"), 0);
  EXPECT_EQ(Out, "<doc a=\"1\" b=\"2\">&#10;  <e></e>&lt;&amp;</doc>");
  EXPECT_EQ(Run("--noout '" + F + "'"), 0);
  EXPECT_EQ(Out, "");
}

TEST_F(SkarvelDump, ExitStatusTellsWhatWentWrong) {
  std::string Bad = File("bad.xml", "<doc>");
  EXPECT_EQ(Run("'" + Bad + "'"), 1);
  EXPECT_EQ(Out, "");
  EXPECT_NE(Err.find("In 'file://" + Bad + "' (line 1 pos"), std::string::npos) << Err;

  EXPECT_EQ(Run("'" + Dir + "/missing.xml'"), 3);
  EXPECT_NE(Err.find("missing.xml"), std::string::npos) << Err;

  std::string Good = File("good.xml", "<doc/>");
  EXPECT_EQ(Run("'" + Good + "' '" + Bad + "'"), 1);  // the highest status of the files
  EXPECT_EQ(Out, "==> " + Good + " <==\ndoc\n");
}

TEST_F(SkarvelDump, ValidityErrorsAreReportedOneALine) {
  std::string F = File("v.xml",
                       "<!DOCTYPE doc [<!ELEMENT doc (e)><!ELEMENT e EMPTY>]><doc><x/><y/></doc>");
  EXPECT_EQ(Run("--noout '" + F + "'"), 0);
  EXPECT_EQ(Err, "");
  EXPECT_EQ(Run("--noout --validate '" + F + "'"), 2);
  EXPECT_GE(std::count(Err.begin(), Err.end(), '\n'), 2) << Err;
  EXPECT_EQ(Err.rfind("In 'file://" + F + "' (line 1 pos ", 0), 0u) << Err;
}

TEST_F(SkarvelDump, NamespacesOption) {
  std::string F = File("n.xml", "<p:doc xmlns:p='urn:p'/>");
  EXPECT_EQ(Run("--namespaces '" + F + "'"), 0);
  EXPECT_EQ(Out, "p:doc{urn:p} xmlns:p{http://www.w3.org/2000/xmlns/}=\"urn:p\"\n");
  std::string Unbound = File("u.xml", "<p:doc/>");
  EXPECT_EQ(Run("'" + Unbound + "'"), 0);
  EXPECT_EQ(Run("--namespaces '" + Unbound + "'"), 1);
}

TEST_F(SkarvelDump, UsageErrorsAndHelp) {
  EXPECT_EQ(Run(""), 64);
  EXPECT_NE(Err.find("Usage: skarvel-dump"), std::string::npos);
  EXPECT_EQ(Run("--bogus x.xml"), 64);
  EXPECT_EQ(Run("--max-chars"), 64);
  EXPECT_EQ(Run("--max-chars 12x x.xml"), 64);
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(Out.find("--canonical"), std::string::npos);
  EXPECT_EQ(Err, "");
}

TEST_F(SkarvelDump, PositionsStartEachLineOfTheTree) {
  std::string F = File("p.xml", "<!DOCTYPE d [<!ENTITY e 'E'>]>\r\n<d>\r\n <é>ü</é>&e;<!--c--></d>");
  EXPECT_EQ(Run("--positions '" + F + "'"), 0);
  EXPECT_EQ(Out,
            "1:1 d\n"
            "-   !ENTITY e \"E\"\n"
            "2:1 d\n"
            "3:2   \xC3\xA9\n"
            "3:5     #text \"\xC3\xBC\"\n"
            "3:10   e\n"
            "1:26     #text \"E\"\n"
            "3:13   #comment \"c\"\n");
  EXPECT_EQ(Run("'" + F + "'"), 0);
  EXPECT_EQ(Out.substr(0, 2), "d\n");
}
