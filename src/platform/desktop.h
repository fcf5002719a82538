#pragma once
// The user's desktop: opening a document or a web address with the program the user chose for
// it, and asking which program that is. Texts are host strings (UTF-8); no shell is involved.
#include <map>
#include <string>
#include <vector>

namespace mv {

class Launcher;

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Hands an absolute host path or a URL, as one argument, to the desktop's opener, detached.
  // False when there is no opener or it could not be started.
  virtual bool open(const std::string& target) = 0;
  // The host path of the program that opens this file by default; empty when there is none.
  virtual std::string default_program(const std::string& host_path) = 0;
};

// xdg-open through a launcher; the default program from the desktop's MIME associations
// (shared-mime-info and mimeapps.list, read in process).
class XdgDesktop final : public Desktop {
 public:
  explicit XdgDesktop(Launcher& launcher) : launcher_(launcher) {}
  bool open(const std::string& target) override;
  std::string default_program(const std::string& host_path) override;

 private:
  Launcher& launcher_;
};

// The twin for runs without a user: records what would be opened and answers program queries
// from a table a test fills.
class RecordingDesktop final : public Desktop {
 public:
  explicit RecordingDesktop(bool succeed = true) : succeed_(succeed) {}
  bool open(const std::string& target) override {
    opened.push_back(target);
    return succeed_;
  }
  std::string default_program(const std::string& host_path) override {
    queried.push_back(host_path);
    auto it = programs.find(host_path);
    return it == programs.end() ? std::string() : it->second;
  }
  std::vector<std::string> opened;
  std::vector<std::string> queried;
  std::map<std::string, std::string> programs;  // host path -> program

 private:
  bool succeed_;
};

}  // namespace mv
