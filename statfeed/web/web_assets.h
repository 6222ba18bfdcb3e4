// The page, its script and style, and the plotting library, built into the program (made at
// build time from the files in statfeed/web/page and the npm package uplot).
#ifndef STATFEED_WEB_WEB_ASSETS_H_
#define STATFEED_WEB_WEB_ASSETS_H_

#include <string_view>

namespace statfeed {

struct WebAsset {
  std::string_view path;  // as requested: "/", "/app.js"
  std::string_view content_type;
  std::string_view body;
};

// The asset served at path, or nullptr.
const WebAsset* FindWebAsset(std::string_view path);

}  // namespace statfeed

#endif  // STATFEED_WEB_WEB_ASSETS_H_
