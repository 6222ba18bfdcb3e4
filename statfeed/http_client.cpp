/*
 * Sends HTTP POST requests in parallel over a fixed set of reusable curl handles. Post claims an
 * idle slot and queues its request; Run drives the transfers, gathers those that ended and frees
 * their slots. Curl writes into a slot through callbacks while Run is working, and the tag given
 * to Post comes back in the result to tell the requests apart.
 */
#include "statfeed/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace statfeed {

namespace {

// Bounds the memory a long response can take; what exceeds it is read and dropped.
constexpr size_t kBodyLimit = 64 * 1024;

std::once_flag g_curl_ready;

// The name must be given in lower case, as only the line's letters are lowered. The size test
// comes first because curl's header lines are not zero-terminated.
bool StartsWithName(const char* line, size_t size, const char* name) {
  const size_t n = std::char_traits<char>::length(name);
  if (size < n + 1 || line[n] != ':') return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return true;
}

// For "Retry-After: 30" with CR LF and a name length of 11, the text after the colon is trimmed to
// "30".
std::string HeaderValue(const char* line, size_t size, size_t name_length) {
  std::string value(line + name_length + 1, size - name_length - 1);
  const size_t first = value.find_first_not_of(" \t");
  const size_t last = value.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

// Errors that the same request would meet again until the settings or the server change. Others,
// such as timeouts and refused connections, count as passing.
bool IsLasting(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_LOGIN_DENIED:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Curl keeps the slot's address for its callbacks and error text, so a slot must not move during a
// transfer; holding it by pointer ensures that.
struct HttpClient::Slot {
  CURL* easy = nullptr;
  bool busy = false;
  HttpResult result;
  char error[CURL_ERROR_SIZE] = {};

  static size_t OnBody(char* data, size_t, size_t size, void* self) {
    std::string& body = static_cast<Slot*>(self)->result.body;
    // With 65000 bytes held and 1000 arriving, 536 are kept. The full size is still returned,
    // because curl aborts the transfer when a callback reports less.
    body.append(data, std::min(size, kBodyLimit - std::min(kBodyLimit, body.size())));
    return size;
  }
  static size_t OnHeader(char* line, size_t, size_t size, void* self) {
    HttpResult& result = static_cast<Slot*>(self)->result;
    if (StartsWithName(line, size, "retry-after")) result.retry_after = HeaderValue(line, size, 11);
    if (StartsWithName(line, size, "x-influxdb-error"))
      result.influx_error = HeaderValue(line, size, 16);
    return size;
  }
};

HttpClient::HttpClient(int connections, HttpSettings settings) : settings_(std::move(settings)) {
  // Curl's global setup must precede its handles and is shared by all clients in the process.
  std::call_once(g_curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(connections));
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(connections));
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: text/plain; charset=utf-8");
  headers = curl_slist_append(headers, "Expect:");  // no wait for 100-continue on big bodies
  for (const std::string& header : settings_.headers)
    headers = curl_slist_append(headers, header.c_str());
  headers_ = headers;
  for (int i = 0; i < connections; ++i) {
    auto slot = std::make_unique<Slot>();
    slot->easy = curl_easy_init();
    slots_.push_back(std::move(slot));
  }
}

HttpClient::~HttpClient() {
  for (auto& slot : slots_) {
    // A handle must leave the multi handle before it is cleaned up. The header list goes last,
    // since transfers refer to it without a copy.
    if (slot->busy) curl_multi_remove_handle(multi_, slot->easy);
    curl_easy_cleanup(slot->easy);
  }
  curl_multi_cleanup(multi_);
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

int HttpClient::free_slots() const {
  return static_cast<int>(
      std::count_if(slots_.begin(), slots_.end(), [](const auto& slot) { return !slot->busy; }));
}

// Needs an idle slot, so callers check free_slots() first. Curl copies the URL but not the body,
// which must stay unchanged in memory until Run returns the result with this tag.
void HttpClient::Post(uint64_t tag, const std::string& url, const char* body, size_t size) {
  const auto free =
      std::find_if(slots_.begin(), slots_.end(), [](const auto& slot) { return !slot->busy; });
  Slot& slot = **free;
  slot.busy = true;
  slot.result = HttpResult{};
  slot.result.tag = tag;
  slot.error[0] = '\0';
  CURL* easy = slot.easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
  // Keeps curl from using signals for timeouts, which would be unsafe with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, settings_.connect_timeout_ms);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, settings_.timeout_ms);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, slot.error);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Slot::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &slot);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Slot::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &slot);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);  // it would print the credentials
  if (!settings_.user.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  if (!settings_.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.ca_file.c_str());
  curl_multi_add_handle(multi_, easy);
}

// Waits at most once and may return nothing, so callers call it repeatedly. Results already
// finished are returned without waiting.
std::vector<HttpResult> HttpClient::Run(int timeout_ms) {
  std::vector<HttpResult> ended;
  int running = 0;
  curl_multi_perform(multi_, &running);
  const auto collect = [&] {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      for (auto& slot : slots_) {
        if (slot->easy != message->easy_handle) continue;
        HttpResult& result = slot->result;
        if (message->data.result == CURLE_OK) {
          // An answer such as 404 or 503 also arrives here, because curl counts any completed
          // exchange as success. Status 0 marks a transfer that failed.
          curl_easy_getinfo(slot->easy, CURLINFO_RESPONSE_CODE, &result.status);
        } else {
          result.status = 0;
          result.error =
              slot->error[0] != '\0' ? slot->error : curl_easy_strerror(message->data.result);
          result.lasting = IsLasting(message->data.result);
        }
        curl_multi_remove_handle(multi_, slot->easy);
        slot->busy = false;
        ended.push_back(std::move(result));
      }
    }
  };
  collect();
  if (!ended.empty()) return ended;
  // A negative timeout means an hour, not forever; Wake or network activity ends the wait sooner.
  curl_multi_poll(multi_, nullptr, 0, timeout_ms < 0 ? 3600 * 1000 : timeout_ms, nullptr);
  curl_multi_perform(multi_, &running);
  collect();
  return ended;
}

// May be called from another thread while Run waits; a call made between waits makes the next one
// return at once.
void HttpClient::Wake() { curl_multi_wakeup(multi_); }

}  // namespace statfeed
