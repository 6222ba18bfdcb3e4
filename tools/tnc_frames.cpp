/*
 * Hands out KISS frames one per call, either framed on the spot from the station's content or cut
 * from a stored capture whose piece ends are worked out once, at construction.
 */
#include "tools/tnc_frames.h"

#include <utility>

#include "core/kiss.h"

namespace tncsim {

bool StationSource::Next(int64_t now, Bytes* framed) {
  const Bytes content = station_.NextFrameContent(now);
  const int count = static_cast<int>(content.size());
  // Makes room for the framed size first, then cuts to the length KissFrame returns.
  framed->resize(static_cast<size_t>(statmon::KissFramedSize(count)));
  framed->resize(static_cast<size_t>(statmon::KissFrame(framed->data(), content.data(), count)));
  return true;
}

// ends_ is computed from capture_, as the parameter has been moved from by then; capture_ must
// stay declared before ends_.
CaptureSource::CaptureSource(Bytes capture)
    : capture_(std::move(capture)), ends_(SplitAtFrameEnds(capture_)) {}

bool CaptureSource::Next(int64_t, Bytes* framed) {
  if (next_ >= ends_.size()) return false;
  const size_t begin = next_ == 0 ? 0 : ends_[next_ - 1];
  framed->assign(capture_.begin() + static_cast<std::ptrdiff_t>(begin),
                 capture_.begin() + static_cast<std::ptrdiff_t>(ends_[next_]));
  ++next_;
  return true;
}

std::vector<size_t> SplitAtFrameEnds(const Bytes& capture) {
  std::vector<size_t> ends;
  bool open = false;
  size_t inside = 0;  // bytes since the last FEND
  for (size_t i = 0; i < capture.size(); ++i) {
    if (capture[i] != statmon::kFend) {
      if (open) ++inside;
      continue;
    }
    if (open && inside > 0) ends.push_back(i + 1);
    open = true;
    inside = 0;
  }
  // Leftover bytes form a last piece, so the pieces together cover the whole capture.
  const size_t last = ends.empty() ? 0 : ends.back();
  if (last != capture.size()) ends.push_back(capture.size());
  return ends;
}

}  // namespace tncsim
