// Where the sinks tell what the operator must know: points the database refused, a database
// that does not answer and answers again, an output that cannot be written. The program
// implements it (standard error); it may be called from the outbox's thread too.
#ifndef STATFEED_REPORT_H_
#define STATFEED_REPORT_H_

#include <string_view>

namespace statfeed {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // One line, without its line end. Never holds a credential.
  virtual void Report(std::string_view line) = 0;
};

}  // namespace statfeed

#endif  // STATFEED_REPORT_H_
