// The keys of a real terminal through the terminal console's decoder: each
// key, sent as the terminal sends it, reaches the program with its PC codes
// (a character code, or 0 and the extended code), as one key press. The
// codes are read by e2e_keycodes, which shows every key press it reads on a
// row of its own ("#3 [00 4B]"). In libvterm (xterm's sequences) and, when it
// can be run, in tmux with extended keys on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/command_run.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

constexpr char kKeyCodes[] = ARPK_BUILD_DIR "/e2e_keycodes";

// The codes shown for key press `n` ("00 4B"), when its row stands whole
// on `rows`.
std::optional<std::string> CodesOf(const std::vector<std::string>& rows, int n) {
  std::string mark = "#" + std::to_string(n) + " [";
  for (const std::string& row : rows) {
    if (row.rfind(mark, 0) != 0) continue;
    size_t end = row.find(']', mark.size());
    if (end == std::string::npos) return std::nullopt;
    return row.substr(mark.size(), end - mark.size());
  }
  return std::nullopt;
}

// The key presses so far, counted as e2e_keycodes counts them. After each
// key under test a lone "z" follows: the key must have been read as exactly
// one key press, so the "z" is the next one.
class KeyCounter {
 public:
  // `rows` gives the screen's rows; `wait` waits until its predicate holds.
  KeyCounter(std::function<std::vector<std::string>()> rows,
             std::function<bool(const std::function<bool()>&)> wait)
      : rows_(std::move(rows)), wait_(std::move(wait)) {}

  // Waits for the next key press and answers its codes; nothing when it
  // did not come.
  std::optional<std::string> Next() {
    int n = ++count_;
    std::optional<std::string> codes;
    wait_([&] {
      codes = CodesOf(rows_(), n);
      return codes.has_value();
    });
    return codes;
  }

 private:
  std::function<std::vector<std::string>()> rows_;
  std::function<bool(const std::function<bool()>&)> wait_;
  int count_ = 0;
};

struct KeyCase {
  const char* name;
  std::function<void(TerminalSession&)> send;
  std::string codes;
};

void Key(TerminalSession& t, VTermKey key, VTermModifier mod = VTERM_MOD_NONE) {
  t.SendKey(key, mod);
}

TEST(Arpk01KeysTest, TerminalKeysArriveWithTheirPcCodes) {
  const VTermModifier kShift = VTERM_MOD_SHIFT, kCtrl = VTERM_MOD_CTRL, kAlt = VTERM_MOD_ALT;
  const std::vector<KeyCase> cases = {
      {"Enter", [](auto& t) { Key(t, VTERM_KEY_ENTER); }, "0D"},
      {"Ctrl+Enter", [=](auto& t) { Key(t, VTERM_KEY_ENTER, kCtrl); }, "0A"},
      {"Esc", [](auto& t) { Key(t, VTERM_KEY_ESCAPE); }, "1B"},
      {"Backspace", [](auto& t) { Key(t, VTERM_KEY_BACKSPACE); }, "08"},
      {"Tab", [](auto& t) { Key(t, VTERM_KEY_TAB); }, "09"},
      {"Shift+Tab", [=](auto& t) { Key(t, VTERM_KEY_TAB, kShift); }, "00 0F"},
      {"Left", [](auto& t) { Key(t, VTERM_KEY_LEFT); }, "00 4B"},
      {"Right", [](auto& t) { Key(t, VTERM_KEY_RIGHT); }, "00 4D"},
      {"Up", [](auto& t) { Key(t, VTERM_KEY_UP); }, "00 48"},
      {"Down", [](auto& t) { Key(t, VTERM_KEY_DOWN); }, "00 50"},
      {"Home", [](auto& t) { Key(t, VTERM_KEY_HOME); }, "00 47"},
      {"End", [](auto& t) { Key(t, VTERM_KEY_END); }, "00 4F"},
      {"PgUp", [](auto& t) { Key(t, VTERM_KEY_PAGEUP); }, "00 49"},
      {"PgDn", [](auto& t) { Key(t, VTERM_KEY_PAGEDOWN); }, "00 51"},
      {"Ins", [](auto& t) { Key(t, VTERM_KEY_INS); }, "00 52"},
      {"Del", [](auto& t) { Key(t, VTERM_KEY_DEL); }, "00 53"},
      {"Ctrl+Left", [=](auto& t) { Key(t, VTERM_KEY_LEFT, kCtrl); }, "00 73"},
      {"Ctrl+Right", [=](auto& t) { Key(t, VTERM_KEY_RIGHT, kCtrl); }, "00 74"},
      {"F1", [](auto& t) { Key(t, FunctionKey(1)); }, "00 3B"},
      {"F10", [](auto& t) { Key(t, FunctionKey(10)); }, "00 44"},
      {"F11", [](auto& t) { Key(t, FunctionKey(11)); }, "00 85"},
      {"F12", [](auto& t) { Key(t, FunctionKey(12)); }, "00 86"},
      {"Shift+F1", [=](auto& t) { Key(t, FunctionKey(1), kShift); }, "00 54"},
      {"Ctrl+F1", [=](auto& t) { Key(t, FunctionKey(1), kCtrl); }, "00 5E"},
      {"Alt+F1", [=](auto& t) { Key(t, FunctionKey(1), kAlt); }, "00 68"},
      {"Alt+C", [=](auto& t) { t.SendChar('c', kAlt); }, "00 2E"},
      {"Alt+1", [=](auto& t) { t.SendChar('1', kAlt); }, "00 78"},
      {"Ctrl+A", [=](auto& t) { t.SendChar('a', kCtrl); }, "01"},
      {"a", [](auto& t) { t.SendChar('a'); }, "61"},
      {"\u00e4 (code page 437: 84h)", [](auto& t) { t.SendChar(0xE4); }, "84"},
  };

  std::string error;
  auto term = TerminalSession::Start({.argv = {kKeyCodes}}, error);
  ASSERT_TRUE(term) << error;
  ASSERT_TRUE(term->WaitForText("q ends")) << term->ScreenText() << term->Stderr();
  KeyCounter keys(
      [&] {
        std::vector<std::string> rows;
        for (int row = 1; row <= term->rows(); ++row) rows.push_back(term->RowText(row));
        return rows;
      },
      [&](const std::function<bool()>& done) { return term->WaitUntil(done); });

  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.send(*term);
    EXPECT_EQ(keys.Next(), c.codes) << term->ScreenText();
    // Shown, so read whole (a lone Esc included): the "z" is a key of its own.
    term->SendChar('z');
    ASSERT_EQ(keys.Next(), "7A") << "more than one key press\n" << term->ScreenText();
  }
  term->SendChar('q');
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->Stderr();
  EXPECT_FALSE(term->AltScreen());
}

// tmux on a socket of its own in a test folder, with one session running
// e2e_keycodes; the server is killed when the object goes.
class TmuxServer {
 public:
  explicit TmuxServer(const TempDir& dir) : dir_(dir), socket_(dir.Sub("tmux.sock")) {}
  ~TmuxServer() { Tmux({"kill-server"}); }

  CommandResult Tmux(std::vector<std::string> args) const {
    std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, dir_.path());
  }

  // The rows of the pane as text.
  std::vector<std::string> Rows() const {
    CommandResult r = Tmux({"capture-pane", "-p", "-t", "keys"});
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      rows.push_back(r.out.substr(start, end - start));
    }
    return rows;
  }

  // Waits, capturing the pane again and again, until `done` holds; false
  // when the safety limit ran out.
  bool Wait(const std::function<bool()>& done) const {
    auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  const TempDir& dir_;
  std::string socket_;
};

TEST(Arpk01KeysTest, KeysThroughTmuxArriveWithTheirPcCodes) {
  TempDir dir;
  TmuxServer tmux(dir);
  CommandResult started =
      tmux.Tmux({"-u", "new-session", "-d", "-x", "80", "-y", "25", "-s", "keys", "env",
                 "TERM=tmux-256color", kKeyCodes, ";", "set", "-g", "extended-keys", "on"});
  if (started.status != ExitStatus::Code(0)) {
    GTEST_SKIP() << "tmux cannot be run here: " << Describe(started);
  }
  auto rows = [&] { return tmux.Rows(); };
  auto wait = [&](const std::function<bool()>& done) { return tmux.Wait(done); };
  if (!wait([&] {
        for (const std::string& row : rows()) {
          if (row.find("q ends") != std::string::npos) return true;
        }
        return false;
      })) {
    GTEST_SKIP() << "e2e_keycodes did not come up in tmux";
  }
  KeyCounter keys(rows, wait);

  struct TmuxKey {
    const char* key;  // as send-keys names it
    std::string codes;
  };
  for (const TmuxKey& k :
       {TmuxKey{"Enter", "0D"}, TmuxKey{"Left", "00 4B"}, TmuxKey{"C-Left", "00 73"},
        TmuxKey{"Home", "00 47"}, TmuxKey{"BTab", "00 0F"}, TmuxKey{"F1", "00 3B"},
        TmuxKey{"F12", "00 86"}, TmuxKey{"S-F1", "00 54"}, TmuxKey{"C-a", "01"},
        TmuxKey{"M-c", "00 2E"}, TmuxKey{"C-Enter", "0A"}, TmuxKey{"\u00e4", "84"},
        TmuxKey{"Escape", "1B"}}) {
    SCOPED_TRACE(k.key);
    ASSERT_EQ(tmux.Tmux({"send-keys", "-t", "keys", k.key}).status, ExitStatus::Code(0));
    EXPECT_EQ(keys.Next(), k.codes);
    ASSERT_EQ(tmux.Tmux({"send-keys", "-t", "keys", "z"}).status, ExitStatus::Code(0));
    ASSERT_EQ(keys.Next(), "7A") << "more than one key press";
  }
  tmux.Tmux({"send-keys", "-t", "keys", "q"});
}

}  // namespace
}  // namespace arpk::testing
