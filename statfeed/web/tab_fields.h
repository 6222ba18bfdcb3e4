// The command lines of the web view's test drivers: fields split by tabs.
#ifndef STATFEED_WEB_TAB_FIELDS_H_
#define STATFEED_WEB_TAB_FIELDS_H_

#include <sstream>
#include <string>
#include <vector>

namespace statfeed {

inline std::vector<std::string> TabFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

}  // namespace statfeed

#endif  // STATFEED_WEB_TAB_FIELDS_H_
