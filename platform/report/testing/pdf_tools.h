#pragma once
// Tests read our PDF files with independent tools (Debian's qpdf and poppler-utils): the
// structure check, the text, and the position of each word on the page.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace lv::report::testing {

struct ToolResult {
    int exitCode = -1;
    std::string out;
};

inline ToolResult runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
    return r;
}

inline QString qpath(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// The text of the pages (pdftotext -layout), page ends marked by form feeds.
inline std::string pdfText(const std::filesystem::path& pdf) {
    return runTool("pdftotext", {"-layout", "-enc", "UTF-8", qpath(pdf), "-"}).out;
}

// A PDF's text on one line, every run of blanks and line ends one blank: a value the layout
// broke across lines reads whole.
inline std::string oneBlankText(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

struct PdfWord {
    std::string text;
    double x1, y1, x2, y2;  // millimetres from the page's top left
};

// The words of one page (1-based) with their boxes (pdftotext -bbox).
inline std::vector<PdfWord> pdfWords(const std::filesystem::path& pdf, int page) {
    const auto r = runTool("pdftotext", {"-bbox", "-enc", "UTF-8", "-f", QString::number(page),
                                         "-l", QString::number(page), qpath(pdf), "-"});
    std::vector<PdfWord> words;
    static const QRegularExpression re(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    const double mmPerPt = 25.4 / 72;
    auto it = re.globalMatch(QString::fromStdString(r.out));
    while (it.hasNext()) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace("&quot;", "\"")
            .replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&amp;", "&");
        words.push_back({text.toStdString(), m.captured(1).toDouble() * mmPerPt,
                         m.captured(2).toDouble() * mmPerPt, m.captured(3).toDouble() * mmPerPt,
                         m.captured(4).toDouble() * mmPerPt});
    }
    return words;
}

}  // namespace lv::report::testing
