#pragma once
// Reads the text of an xBase expression into a node tree bound to a table's fields.
//
// Grammar, loosest first: .OR.; .AND.; .NOT. / !; comparisons = == <> # != < <= > >= and $;
// + and -; unary -; values: field names, function calls, 'text' "text" [text], numbers,
// .T. .F., {^yyyy-mm-dd} / {dd.mm.yyyy} / {}, parentheses. Keywords, function and field names
// ignore letter case.

#include <string_view>

#include "platform/xbase/dbf_structure.h"
#include "platform/xbase/expr_nodes.h"

namespace lv::xbase {

struct ParsedExpression {
    node::NodePtr root;
    int slots = 0;  // scratch buffers the tree needs
};

// Raises lv::Error "Ошибка в выражении "<text>": <what>" when the text cannot be read.
ParsedExpression parseExpression(std::string_view text, const DbfStructure& s);

// The message of a bad expression, with the text made safe to show.
std::string expressionError(std::string_view text, const std::string& what);

}  // namespace lv::xbase
