// A shell whose message boxes are recorded and whose source-file prompt answers from a script, installed
// for the life of the object.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/ShellServices.h"

namespace doctest {

class ScriptedShell final : public IShellServices {
public:
  struct Message {
    std::string caption, text;
  };
  struct Prompt {
    std::string preset, answer;
  };

  explicit ScriptedShell(std::deque<std::string> answers = {}) : answers_(std::move(answers)) {
    SetShellServices(this);
  }
  ~ScriptedShell() { SetShellServices(nullptr); }

  void ShowErrorText(const std::string& caption, const std::string& text) override {
    messages.push_back({caption, text});
  }
  // The next scripted answer; an empty answer (the user cancels) once the script has run out.
  std::string AskSourceFileName(const std::string& path) override {
    std::string answer;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    prompts.push_back({path, answer});
    return answer;
  }

  std::vector<Message> messages;
  std::vector<Prompt> prompts;

private:
  std::deque<std::string> answers_;
};

}  // namespace doctest
