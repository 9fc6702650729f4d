#pragma once
// The program's reports of a finished run, one function per format, each the whole
// text of the report.

#include "Check.h"

#include <string>

namespace check {

enum class ReportFormat { Text, Json, Junit, Tap };

// The summary line: "PASS" (or "PASS, 2 of 16 marginal"), or "FAIL: 2 of 16 channels
// failed: 3, 11", or "ERROR: why".
std::string Summary(const Result& result);

std::string MakeReport(ReportFormat format, const Result& result, const RecordInfo& info);

}  // namespace check
