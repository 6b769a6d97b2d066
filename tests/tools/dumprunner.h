// Runs the skarvel-dump program in a fresh temporary folder and collects its output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class SkarvelDump : public testing::Test {
protected:
  void SetUp() override {
    std::string Template = testing::TempDir() + "skarvel-dump-XXXXXX";
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    Dir = Template;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // Writes Content to Name in the folder (its own folders made) and returns the full path.
  std::string File(const std::string& Name, const std::string& Content) {
    std::filesystem::path Path = Dir + "/" + Name;
    std::filesystem::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Content;
    return Path.string();
  }

  // Runs the program with Args, with the environment settings Env in front; returns its exit
  // status and fills Out and Err.
  int Run(const std::string& Args, const std::string& Env = "") {
    std::string Cmd = Env + " '" + SKARVEL_DUMP + "' " + Args + " >'" + Dir + "/out' 2>'" + Dir +
                      "/err'";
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
