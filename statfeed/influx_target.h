// Which InfluxDB to write to, and as whom. Credentials come from the environment or from a
// file, never from the command line (a URL with a user or password in it is refused), and no
// message ever holds them.
#ifndef STATFEED_INFLUX_TARGET_H_
#define STATFEED_INFLUX_TARGET_H_

#include <string>

namespace statfeed {

struct Credentials {
  std::string token;  // 2.x: Authorization: Token ...
  std::string user;   // 1.x: basic authentication
  std::string password;
};

struct InfluxTarget {
  std::string url;                         // the server: http://127.0.0.1:8086, https://host/influx
  int api = 1;                             // 1: /write?db=  2: /api/v2/write?org=&bucket=
  std::string database, retention_policy;  // 1.x
  std::string org, bucket;                 // 2.x
  Credentials credentials;
  std::string ca_file;  // certificates to trust for https; empty: the system's
};

// 0 when target can be written to: an http or https URL without user, password, query or
// fragment, and a database (1.x) or an org and a bucket (2.x). Else -1 with a message that
// does not repeat the URL's user or password.
int CheckTarget(const InfluxTarget& target, std::string* error);

// The write URL, asking for time stamps in nanoseconds.
std::string WriteUrl(const InfluxTarget& target);

// A name for the target across runs, in the checkpoint: the write URL without credentials.
std::string TargetKey(const InfluxTarget& target);

// Reads credentials: from file when one is named (lines token=..., user=..., password=...;
// blank lines and lines starting with # pass), else from the environment variables
// STATFEED_INFLUX_TOKEN, STATFEED_INFLUX_USER and STATFEED_INFLUX_PASSWORD as getenv gives
// them. 0, or -1 with a message that names the file and line but never a value.
int LoadCredentials(const std::string& file, const char* (*getenv)(const char*),
                    Credentials* credentials, std::string* error);

// text with the token and the password replaced by "***" wherever they stand.
std::string Masked(std::string text, const Credentials& credentials);

}  // namespace statfeed

#endif  // STATFEED_INFLUX_TARGET_H_
