#pragma once
// Lays a template out into pages over the data a report is given: the sources of its master
// band, the variables and the lines of its memo objects.

#include <map>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/report/model/expression.h"
#include "platform/report/model/report_template.h"
#include "platform/report/prepared_report.h"

namespace lv::report {

// Which rows of a dataset a master band prints.
enum class Range {
    AllRows,     // every row from the first (in the dataset's order and filter); the current row
                 // is restored afterwards
    CurrentRow,  // only the row the dataset stands on
    OneRecord,   // one pass without a dataset (a user dataset): the band prints once
};

struct ReportSource {
    std::string name;
    data::Dataset* dataset = nullptr;  // null for OneRecord
    Range range = Range::AllRows;
};

struct ReportData {
    std::string title;
    std::vector<ReportSource> sources;
    std::map<std::string, Value, std::less<>> variables;                     // keys upper-cased
    std::map<std::string, std::vector<std::string>, std::less<>> memoLines;  // by object name
    const FunctionTable* functions = nullptr;  // null: the built-in functions only
};

// Raises lv::Error naming the template and the object for an expression that fails, and for a
// source the master band names but the report was not given.
PreparedReport prepareReport(const ReportTemplate& t, const ReportData& data);

// Built-in variables every template may print.
inline constexpr const char* kVarTitle = "TITLE";            // the report's title
inline constexpr const char* kVarPage = "PAGE";              // the number of the page
inline constexpr const char* kVarTotalPages = "TOTALPAGES";  // the number of pages
inline constexpr const char* kVarLine = "LINE";              // the number of the master row

}  // namespace lv::report
