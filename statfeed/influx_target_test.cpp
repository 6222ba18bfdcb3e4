#include "statfeed/influx_target.h"

#include <gtest/gtest.h>

#include <map>

#include "statfeed/test_support.h"

namespace statfeed {
namespace {

InfluxTarget Target(std::string url, int api, std::string database) {
  InfluxTarget target;
  target.url = std::move(url);
  target.api = api;
  target.database = std::move(database);
  return target;
}

TEST(InfluxTarget, WriteUrlsOfBothApis) {
  InfluxTarget one = Target("http://127.0.0.1:8086/", 1, "station data");
  one.retention_policy = "a week";
  EXPECT_EQ(WriteUrl(one),
            "http://127.0.0.1:8086/write?db=station%20data&rp=a%20week&precision=ns");
  InfluxTarget two = Target("https://db.example/influx", 2, "");
  two.org = "club&co";
  two.bucket = "tele/metry";
  EXPECT_EQ(
      WriteUrl(two),
      "https://db.example/influx/api/v2/write?org=club%26co&bucket=tele%2Fmetry&precision=ns");
  EXPECT_EQ(TargetKey(two), "influx:" + WriteUrl(two));
}

TEST(InfluxTarget, RefusedTargetsAndCredentialsInTheUrlNeverRepeated) {
  struct Case {
    InfluxTarget target;
    const char* says;
  } cases[] = {
      {Target("ftp://host", 1, "db"), "http:// or https://"},
      {Target("127.0.0.1:8086", 1, "db"), "http:// or https://"},
      {Target("http://admin:s3cret@host:8086", 1, "db"), "holds credentials"},
      {Target("http://host:8086/write?db=x", 1, "db"), "names the server alone"},
      {Target("http://", 1, "db"), "names the server alone"},
      {Target("http://host", 1, ""), "needs a database"},
      {Target("http://host", 2, "db"), "needs an org and a bucket"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(CheckTarget(c.target, &error), -1) << c.target.url;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(CheckTarget(Target("http://127.0.0.1:8086", 1, "db"), &error), 0) << error;
}

std::map<std::string, std::string> g_environment;
const char* FromMap(const char* name) {
  const auto at = g_environment.find(name);
  return at == g_environment.end() ? nullptr : at->second.c_str();
}

TEST(Credentials, FromTheEnvironmentOrAFileAndMaskedInMessages) {
  g_environment = {{"STATFEED_INFLUX_TOKEN", "tok-123"}, {"STATFEED_INFLUX_USER", "feeder"}};
  Credentials credentials;
  std::string error;
  ASSERT_EQ(LoadCredentials("", &FromMap, &credentials, &error), 0);
  EXPECT_EQ(credentials.token, "tok-123");
  EXPECT_EQ(credentials.user, "feeder");
  EXPECT_EQ(credentials.password, "");

  testing::TempDir dir;
  testing::WriteFile(dir.File("creds"),
                     "# the station's writer\nuser=feeder\r\npassword=p=w d\n\n");
  ASSERT_EQ(LoadCredentials(dir.File("creds"), &FromMap, &credentials, &error), 0) << error;
  EXPECT_EQ(credentials.token, "");  // the file alone counts once named
  EXPECT_EQ(credentials.password, "p=w d");
  EXPECT_EQ(Masked("auth failed for feeder with p=w d", credentials),
            "auth failed for feeder with ***");

  testing::WriteFile(dir.File("bad"), "user=a\npasswort=secret-value\n");
  EXPECT_EQ(LoadCredentials(dir.File("bad"), &FromMap, &credentials, &error), -1);
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_EQ(error.find("secret-value"), std::string::npos) << error;
  EXPECT_EQ(LoadCredentials(dir.File("none"), &FromMap, &credentials, &error), -1);
}

}  // namespace
}  // namespace statfeed
