// POST requests over a few kept-alive connections at once (libcurl's multi interface), driven
// by one thread: start requests, then wait until one of them ends.
#ifndef STATFEED_HTTP_CLIENT_H_
#define STATFEED_HTTP_CLIENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace statfeed {

struct HttpSettings {
  std::vector<std::string> headers;  // "Name: value"
  std::string user, password;        // basic authentication, when user is not empty
  std::string ca_file;               // for https; empty: the system's certificates
  long connect_timeout_ms = 5000;
  long timeout_ms = 60000;  // a request with no answer by then counts as lost
};

struct HttpResult {
  uint64_t tag = 0;
  long status = 0;           // 0: no answer
  std::string error;         // why there was none (libcurl's words)
  bool lasting = false;      // and no retry can mend it (a certificate not trusted, a bad URL)
  std::string body;          // the first 64 KiB of the answer
  std::string influx_error;  // the X-Influxdb-Error header
  std::string retry_after;
};

class HttpClient {
 public:
  HttpClient(int connections, HttpSettings settings);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  int free_slots() const;
  // Starts posting body (which stays valid until the result is taken) to url; needs a free
  // slot. tag comes back in the result.
  void Post(uint64_t tag, const std::string& url, const char* body, size_t size);
  // Runs the requests until one ends, Wake is called or timeout_ms (-1: no limit) passes;
  // gives back those that ended.
  std::vector<HttpResult> Run(int timeout_ms);
  // Ends a Run early; may be called from any thread.
  void Wake();

 private:
  struct Slot;
  void* multi_;
  void* headers_;
  HttpSettings settings_;
  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace statfeed

#endif  // STATFEED_HTTP_CLIENT_H_
