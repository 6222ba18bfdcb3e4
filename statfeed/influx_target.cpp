#include "statfeed/influx_target.h"

#include <fstream>

namespace statfeed {

namespace {

std::string Encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

std::string Base(const std::string& url) {
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

int CheckTarget(const InfluxTarget& target, std::string* error) {
  const std::string& url = target.url;
  const size_t scheme = url.find("://");
  const std::string name = scheme == std::string::npos ? "" : url.substr(0, scheme);
  if (name != "http" && name != "https") {
    *error = "the InfluxDB URL must start with http:// or https://";
    return -1;
  }
  const size_t authority = scheme + 3;
  const size_t path = url.find('/', authority);
  const std::string host =
      url.substr(authority, path == std::string::npos ? path : path - authority);
  if (host.find('@') != std::string::npos) {
    *error =
        "the InfluxDB URL holds credentials: give them in the environment "
        "(STATFEED_INFLUX_USER, STATFEED_INFLUX_PASSWORD, STATFEED_INFLUX_TOKEN) or a file";
    return -1;
  }
  if (host.empty() || url.find_first_of("?#") != std::string::npos) {
    *error = "the InfluxDB URL names the server alone, as http://127.0.0.1:8086";
    return -1;
  }
  if (target.api == 1 && target.database.empty()) {
    *error = "InfluxDB 1.x needs a database";
    return -1;
  }
  if (target.api == 2 && (target.org.empty() || target.bucket.empty())) {
    *error = "the InfluxDB 2.x API needs an org and a bucket";
    return -1;
  }
  if (target.api != 1 && target.api != 2) {
    *error = "the InfluxDB API is 1 or 2";
    return -1;
  }
  return 0;
}

std::string WriteUrl(const InfluxTarget& target) {
  if (target.api == 2)
    return Base(target.url) + "/api/v2/write?org=" + Encoded(target.org) +
           "&bucket=" + Encoded(target.bucket) + "&precision=ns";
  std::string url = Base(target.url) + "/write?db=" + Encoded(target.database);
  if (!target.retention_policy.empty()) url += "&rp=" + Encoded(target.retention_policy);
  return url + "&precision=ns";
}

std::string TargetKey(const InfluxTarget& target) { return "influx:" + WriteUrl(target); }

int LoadCredentials(const std::string& file, const char* (*getenv)(const char*),
                    Credentials* credentials, std::string* error) {
  *credentials = {};
  if (file.empty()) {
    const auto value = [getenv](const char* name) {
      const char* text = getenv(name);
      return std::string(text == nullptr ? "" : text);
    };
    credentials->token = value("STATFEED_INFLUX_TOKEN");
    credentials->user = value("STATFEED_INFLUX_USER");
    credentials->password = value("STATFEED_INFLUX_PASSWORD");
    return 0;
  }
  std::ifstream in(file);
  if (!in) {
    *error = "cannot read the credentials file " + file;
    return -1;
  }
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    std::string* field = key == "token"      ? &credentials->token
                         : key == "user"     ? &credentials->user
                         : key == "password" ? &credentials->password
                                             : nullptr;
    if (equals == std::string::npos || field == nullptr) {
      *error = file + ", line " + std::to_string(number) +
               ": expected token=..., user=... or password=...";
      *credentials = {};
      return -1;
    }
    *field = line.substr(equals + 1);
  }
  return 0;
}

std::string Masked(std::string text, const Credentials& credentials) {
  for (const std::string* secret : {&credentials.token, &credentials.password}) {
    if (secret->empty()) continue;
    for (size_t at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at))
      text.replace(at, secret->size(), "***");
  }
  return text;
}

}  // namespace statfeed
