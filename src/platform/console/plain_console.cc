// The console on plain standard input and output; see plain_console.h.
//
// Keys are read lazily, one key's bytes at a time, so that what the program
// sees depends only on the bytes of the input, not on how they arrived:
// every ReadKey that finds no key decoded yet is a wait, and shows the
// screen. The screens on standard output look like this:
//
//   === screen 1 ===
//   <row 1>
//   ...
//   <row 25>
//
// one header line and exactly 25 rows, each row with its trailing blanks
// dropped (an empty row is an empty line). The screen written at the end is
// headed "=== screen N (end) ===".
#include "platform/console/plain_console.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/cp437.h"
#include "platform/dos/program_end.h"
#include "platform/host/input_wait.h"
#include "platform/host/signals.h"
#include "platform/keys/key_decoder.h"
#include "platform/keys/utf8_decoder.h"

namespace arpk {
namespace {

// KeyPressed looks at standard input that had nothing waiting at most
// this often.
constexpr int64_t kPollIntervalMs = 4;

std::string ScreenText(const ScreenBuffer& screen, int number, bool end) {
  std::string out = "=== screen " + std::to_string(number) + (end ? " (end)" : "") + " ===\n";
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    std::string line;
    for (int column = 1; column <= ScreenBuffer::kColumns; ++column) {
      AppendUtf8(line, Cp437ToUnicode(screen.At(column, row).ch));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

class PlainConsole : public Console {
 public:
  PlainConsole(int input_fd, int output_fd) : in_(input_fd), out_(output_fd) {}

  bool KeyPressed() override {
    if (!decoder_.Empty()) return true;
    if (at_end_) {
      EndIfSignalled();  // no input to poll, but a signal still ends the walk
      return false;
    }
    int64_t now = CoarseMillis();
    if (!typed_ahead_ && now - last_poll_ms_ < kPollIntervalMs) return false;
    last_poll_ms_ = now;
    EndIfSignalled();
    Fill(false);
    // A key found means more may be waiting behind it: the next check
    // looks again at once, so each check takes the next key typed ahead,
    // however fast the walk runs. Only input that has nothing waiting is
    // looked at no more often than kPollIntervalMs.
    typed_ahead_ = !decoder_.Empty();
    return typed_ahead_;
  }

  uint8_t ReadKey() override {
    EndIfSignalled();
    if (decoder_.Empty()) {
      WriteScreen(false);
      Fill(true);
      if (decoder_.Empty()) return 13;  // the end of input answers every wait as Enter
    }
    return decoder_.Pop();
  }

  // The key is left unread (for the next read, or for whatever reads
  // standard input after the program) unless part of it has been read.
  void WaitForKey() override {
    EndIfSignalled();
    WriteScreen(false);
    if (!decoder_.Empty() || decoder_.Pending()) return Fill(true);
    while (!at_end_) {
      SignalGate gate;
      EndIfSignalled();
      SignalGate::Result ready = gate.WaitReadable(in_, -1);
      if (ready.interrupted) continue;
      if (ready.error != 0) ReadFailed(ready.error);
      if (ready.revents != 0) return;
    }
  }

  // The screen goes out only at waits and at the end.
  void Present() override {}

  void Finish() override {
    if (finished_ || output_failed_) return;
    finished_ = true;
    WriteScreen(true);
  }

  void Restore() override {}

 private:
  // Reads input until a code is decoded, the input has ended, or (when not
  // waiting) nothing more is there for now. A half-read sequence is
  // resolved as soon as no more input is there.
  void Fill(bool wait) {
    while (decoder_.Empty() && !at_end_) {
      SignalGate gate;
      EndIfSignalled();
      SignalGate::Result ready = gate.WaitReadable(in_, wait && !decoder_.Pending() ? -1 : 0);
      if (ready.interrupted) continue;
      if (ready.error != 0) ReadFailed(ready.error);
      if (ready.revents == 0) {
        if (decoder_.Pending()) {
          decoder_.Timeout();
          continue;
        }
        if (!wait) return;
        continue;
      }
      ReadByte();
    }
  }

  void ReadByte() {
    uint8_t byte;
    ssize_t n = read(in_, &byte, 1);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) return;
      ReadFailed(errno);
    }
    chars_.clear();
    if (n == 0) {
      at_end_ = true;
      utf8_.Finish(chars_);
    } else {
      utf8_.Push(byte, chars_);
    }
    for (char32_t ch : chars_) decoder_.PushChar(ch);
    if (at_end_) decoder_.Timeout();
    decoder_.TakeRefusals();  // a bell has no form in plain text
  }

  [[noreturn]] void ReadFailed(int error) {
    EndIfSignalled();
    RuntimeError(kRtDeviceReadFault, std::string("standard input: ") + std::strerror(error));
  }

  // Writes the screen out, in pieces a pipe with room takes at once, so
  // that a reader that stops reading holds the program only until a
  // signal ends it.
  void WriteScreen(bool end) {
    std::string text = ScreenText(screen(), ++screens_, end);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
      {
        SignalGate gate;
        EndIfSignalled();
        gate.Wait(out_, POLLOUT, -1);
      }
      EndIfSignalled();
      ssize_t n = write(out_, p, std::min<size_t>(left, PIPE_BUF));
      if (n >= 0) {
        p += n;
        left -= static_cast<size_t>(n);
      } else if (errno != EINTR && errno != EAGAIN) {
        output_failed_ = true;
        RuntimeError(kRtDeviceWriteFault, std::string("standard output: ") + std::strerror(errno));
      }
    }
  }

  // Constant after construction
  int in_;
  int out_;

  KeyDecoder decoder_;
  Utf8Decoder utf8_;
  std::u32string chars_;  // characters of the byte just read
  bool at_end_ = false;
  int64_t last_poll_ms_ = INT64_MIN / 2;
  bool typed_ahead_ = false;  // the last look found a key
  int screens_ = 0;
  bool output_failed_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<Console> MakePlainConsole(int input_fd, int output_fd) {
  return std::make_unique<PlainConsole>(input_fd, output_fd);
}

}  // namespace arpk
