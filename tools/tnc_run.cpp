/*
 * Runs one simulator session: a single-threaded loop carries the peer's bytes from the Port into a
 * TncLine and the line's pending chunks back out. RunSimulator gets the frames, record, signal
 * catcher and port ready in that order, prints the port's name, then hands them to Server. Each
 * turn of Serve receives, sends until nothing is pending or the peer stops taking bytes, then
 * sleeps in Wait. KISS chunks are also copied to the record, as far as the port took them.
 */
#include "tools/tnc_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/tty.h"
#include "tools/tnc_frames.h"
#include "tools/tnc_line.h"
#include "tools/tnc_port.h"

namespace tncsim {

namespace {

// Caps one turn at 16 reads of up to 4096 bytes, 65536 in all, so a peer that keeps sending can't
// hold off Send, the end time or a stop signal.
constexpr int kReadsPerTurn = 16;

// For differences only: this clock doesn't jump when the wall clock is set. 12 s and 345678901 ns
// give 12345678; the rest of a microsecond is cut off.
int64_t MonotonicUs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kMicrosecondsPerSecond + now.tv_nsec / 1000;
}

// Reads errno, so call it straight after the call that failed.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool ReadCapture(const std::string& path, Bytes* bytes, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = SystemError("cannot open " + path);
    return false;
  }
  uint8_t buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes->insert(bytes->end(), buffer, buffer + count);
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose. An empty file succeeds with no bytes.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) *error = "cannot read " + path;
  return !failed;
}

// Compares device and inode, so links and different spellings of one path match. False when either
// file is missing, as with a record yet to be created.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Every byte sent in KISS mode, in order, flushed as it goes so a reader sees it at once.
class Record {
 public:
  ~Record() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool Open(const std::string& path, std::string* error) {
    path_ = path;
    // "wb" empties an existing file at once, which is why RunSimulator compares the paths before
    // it gets here.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) *error = SystemError("cannot write " + path);
    return file_ != nullptr;
  }
  bool Write(const uint8_t* data, size_t size, std::string* error) {
    // No file means no record was asked for; that counts as success, so Send needn't check.
    if (file_ == nullptr) return true;
    if (std::fwrite(data, 1, size, file_) == size && std::fflush(file_) == 0) return true;
    *error = SystemError("cannot write " + path_);
    return false;
  }
  bool Close(std::string* error) {
    if (file_ == nullptr) return true;
    const bool closed = std::fclose(file_) == 0;
    // Cleared even when fclose fails, since the stream is gone either way and the destructor must
    // not close it again.
    file_ = nullptr;
    if (!closed) *error = SystemError("cannot write " + path_);
    return closed;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

// Owns only the line; the options, port, frames, record and err are borrowed and must outlive it.
class Server {
 public:
  Server(const Options& options, Port* port, FrameSource* frames, Record* record, std::FILE* err)
      : options_(options),
        port_(port),
        record_(record),
        err_(err),
        line_({options.bit_rate, options.interval_ms,
               options.start_in_kiss ? Mode::kKiss : Mode::kCommand},
              frames, MonotonicUs(), std::time(nullptr)) {}

  // Serves until the end time (-1: none) or a stop signal; false after a failure.
  bool Serve(int64_t end_us, const platform::SignalCatcher& signals, std::string* error);

 private:
  bool Exchange(int64_t now_us, std::string* error);
  bool Receive(int64_t now_us);
  bool Send(std::string* error);
  int TimeoutMs(int64_t now_us, int64_t end_us) const;
  void Tell(const std::string& what) const;
  void PeerLeft();

  const Options& options_;
  Port* port_;
  Record* record_;
  std::FILE* err_;
  TncLine line_;
  // Whether the peer has been announced, so its arrival is told once and not on each turn.
  bool present_ = false;
  bool blocked_ = false;  // the peer took less than offered: wait until it takes more
};

bool Server::Serve(int64_t end_us, const platform::SignalCatcher& signals, std::string* error) {
  // Exchange takes an empty *error to mean that the peer left, so old text here would turn a
  // departure into a failure.
  error->clear();
  while (signals.StopSignal() == 0) {
    const int64_t now_us = MonotonicUs();
    if (end_us >= 0 && now_us >= end_us) break;
    if (port_->PeerPresent()) {
      if (!present_) Tell("a peer is on the line");
      present_ = true;
      if (!Exchange(now_us, error)) return false;
    }
    // The clock is read again because Exchange took time; with now_us the wait could run past its
    // due moment.
    port_->Wait(present_ && blocked_, signals.WakeFd(), TimeoutMs(MonotonicUs(), end_us));
  }
  return true;
}

// Receives first, so Send already sees what the peer's bytes changed. False from either step means
// a failure if *error is set, otherwise a departure, after which serving goes on.
bool Server::Exchange(int64_t now_us, std::string* error) {
  if (Receive(now_us) && Send(error)) return true;
  if (!error->empty()) return false;
  PeerLeft();
  return true;
}

void Server::PeerLeft() {
  present_ = false;
  blocked_ = false;
  line_.PeerGone();
  Tell("the peer left; " + std::to_string(port_->DroppedAtLeaving()) +
       " bytes it had not read were dropped");
}

// False when the peer has left.
bool Server::Receive(int64_t now_us) {
  uint8_t buffer[4096];
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    const long count = port_->Read(buffer, sizeof buffer);
    if (count < 0) return false;
    if (count == 0) break;
    // Compared once per read, so a switch to KISS mode and back inside one read is not told.
    const Mode before = line_.mode();
    line_.Received(buffer, static_cast<size_t>(count), now_us);
    if (line_.mode() != before) Tell(line_.mode() == Mode::kKiss ? "KISS mode" : "command mode");
  }
  return true;
}

// False when the peer has left or, with *error set, the record failed.
bool Server::Send(std::string* error) {
  blocked_ = false;
  for (;;) {
    // The time is taken afresh each round, as a long send may outlast the moment Exchange started
    // with.
    const Chunk chunk = line_.Pending(MonotonicUs());
    if (chunk.size == 0) return true;
    const long taken = port_->Write(chunk.data, chunk.size);
    if (taken < 0) return false;
    // Records just what the port took: of a 100-byte chunk with 60 taken, 60 are written and
    // reported to Sent, and blocked_ makes Wait watch for room.
    if (chunk.kiss && !record_->Write(chunk.data, static_cast<size_t>(taken), error)) return false;
    line_.Sent(static_cast<size_t>(taken));
    if (static_cast<size_t>(taken) < chunk.size) {
      blocked_ = true;
      return true;
    }
  }
}

int Server::TimeoutMs(int64_t now_us, int64_t end_us) const {
  // Without a peer only the end of the run matters; while the peer holds the line, only its
  // taking bytes again.
  int64_t wake_us = present_ && !blocked_ ? line_.NextWakeUs(now_us) : -1;
  // A negative time means none; otherwise the earlier one wins.
  if (end_us >= 0 && (wake_us < 0 || end_us < wake_us)) wake_us = end_us;
  if (wake_us < 0) return -1;
  const int64_t wait_us = wake_us > now_us ? wake_us - now_us : 0;
  // Rounds up: 1500 us waits 2 ms. Rounding down would turn the last part of a millisecond into 0
  // and spin until it passed.
  return static_cast<int>((wait_us + 999) / 1000);
}

void Server::Tell(const std::string& what) const {
  if (options_.verbose) std::fprintf(err_, "tncsim: %s\n", what.c_str());
}

// nullptr means the capture could not be read, with *error set.
std::unique_ptr<FrameSource> MakeFrames(const Options& options, std::string* error) {
  if (options.capture.empty()) return std::make_unique<StationSource>();
  Bytes capture;
  if (!ReadCapture(options.capture, &capture, error)) return nullptr;
  return std::make_unique<CaptureSource>(std::move(capture));
}

int Fail(std::FILE* err, const std::string& error) {
  std::fprintf(err, "tncsim: %s\n", error.c_str());
  return 1;
}

}  // namespace

int RunSimulator(const Options& options, std::FILE* out, std::FILE* err) {
  std::string error;
  std::unique_ptr<FrameSource> frames = MakeFrames(options, &error);
  if (frames == nullptr) return Fail(err, error);
  Record record;
  if (!options.record.empty()) {
    if (!options.capture.empty() && SameFile(options.capture, options.record))
      return Fail(err, options.record + " is the capture to send; it is not written over");
    if (!record.Open(options.record, &error)) return Fail(err, error);
  }
  // Installed before the name is printed, so whoever reads the name can already stop the run by
  // signal.
  platform::SignalCatcher signals;
  if (signals.Install(-1, "", &error) != 0) return Fail(err, error);
  std::unique_ptr<Port> port = options.tcp_port >= 0
                                   ? ListenTcpPort(static_cast<int>(options.tcp_port), &error)
                                   : OpenPtyPort(&error);
  if (port == nullptr) return Fail(err, error);
  std::fprintf(out, "%s\n", port->Name().c_str());
  std::fflush(out);

  Server server(options, port.get(), frames.get(), &record, err);
  // The run time counts from here, after the port is open; 0 seconds or less means no end.
  const int64_t end_us =
      options.run_seconds > 0 ? MonotonicUs() + options.run_seconds * kMicrosecondsPerSecond : -1;
  // Closed explicitly because a write error may show up only in fclose, and must still make the
  // exit status 1.
  if (!server.Serve(end_us, signals, &error) || !record.Close(&error)) return Fail(err, error);
  return 0;
}

}  // namespace tncsim
