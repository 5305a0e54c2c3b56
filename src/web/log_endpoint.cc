// "/log": the recent log lines after a given sequence number and the
// progress of the running batches, as JSON, for the browser. Read-only and
// never waits on a batch.
#include <algorithm>
#include <charconv>

#include "io/json_fields.h"
#include "io/logger.h"
#include "web/app.h"
#include "web/form.h"

namespace densora {

HttpResponse logHandler(App& app, const HttpRequest& req) {
  uint64_t after = 0;
  FormValues form;
  if (ParseUrlEncoded(req.RawQuery, &form).ok()) {
    if (const std::string* a = form.First("after")) {
      std::from_chars(a->data(), a->data() + a->size(), after);
    }
  }
  std::vector<LogLine> lines = RecentLogLines(after);
  // After a restart the browser may hold a number past the newest line.
  uint64_t next = lines.empty() ? std::min(after, LastLogSeq()) : lines.back().Seq;
  HttpResponse r;
  r.ContentType = "application/json";
  r.Body = "{\"next\":" + std::to_string(next) + ",\"lines\":[";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) r.Body += ',';
    r.Body += "{\"seq\":" + std::to_string(lines[i].Seq) + ",\"time\":" + JsonQuote(lines[i].Time) +
              ",\"text\":" + JsonQuote(lines[i].Text) + "}";
  }
  r.Body += "],\"batches\":" + app.Batches.ToJson() + "}";
  return r;
}

}  // namespace densora
