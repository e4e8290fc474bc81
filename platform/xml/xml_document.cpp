#include "platform/xml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/utf8.h"
#include "platform/xml/xml_codepage.h"

namespace lv::xml {

namespace {

const xmlChar* x(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
const char* c(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 strings it hands over to us.
struct XmlFree {
    void operator()(xmlChar* p) const { xmlFree(p); }
};
using XmlString = std::unique_ptr<xmlChar, XmlFree>;

std::string take(xmlChar* p) {
    XmlString owned(p);
    return p ? std::string(c(p)) : std::string();
}

bool nameIs(const xmlNode* n, std::string_view name) {
    return name.empty() || (n->name && std::string_view(c(n->name)) == name);
}

const xmlNode* nextElement(const xmlNode* n, std::string_view name) {
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && nameIs(n, name)) return n;
    }
    return nullptr;
}

// What the guards saw while parsing.
struct ParseGuard {
    bool dtd = false;
    // Elements open at the moment, the most allowed, and whether that was passed.
    std::size_t depth = 0;
    std::size_t maxDepth = 0;
    bool tooDeep = false;
    startElementNsSAX2Func start = nullptr;
    endElementNsSAX2Func end = nullptr;
};

// The tree is never deeper than the guard allows: everything that walks or copies it afterwards
// (libxml2's own copy and serialization among them) recurses once per level.
void boundedStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                  int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                  const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* guard = static_cast<ParseGuard*>(ctxt->_private);
    if (++guard->depth > guard->maxDepth) {
        guard->tooDeep = true;
        xmlStopParser(ctxt);
        return;
    }
    guard->start(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                 attributes);
}

void boundedEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* guard = static_cast<ParseGuard*>(ctxt->_private);
    if (guard->depth > 0) --guard->depth;
    guard->end(ctx, localname, prefix, uri);
}

// A DOCTYPE is where entity declarations and external subsets live: the parser stops at once.
void refuseDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<ParseGuard*>(ctxt->_private)->dtd = true;
    xmlStopParser(ctxt);
}

void refuseEntity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    refuseDtd(ctx, nullptr, nullptr, nullptr);
}

std::string sourceText(std::string_view source) {
    return source.empty() ? std::string() : " " + std::string(source);
}

[[noreturn]] void corrupt(std::string_view source, const std::string& reason) {
    throw CorruptFileError("Ошибка в XML" + sourceText(source) + ": " + reason);
}

std::string parserReason(xmlParserCtxtPtr ctxt) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    if (!e || !e->message) return "документ не разобран";
    std::string msg = e->message;
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ')) {
        msg.pop_back();
    }
    if (e->line > 0) return "строка " + std::to_string(e->line) + ": " + msg;
    return msg;
}

int appendToString(void* ctx, const char* buf, int len) {
    static_cast<std::string*>(ctx)->append(buf, static_cast<std::size_t>(len));
    return len;
}

bool allowedInXml(long cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

}  // namespace

std::string xmlSafeText(std::string_view utf8) {
    bool plain = true;
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r')) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const utf8::Decoded d = utf8::decode(utf8, i);
        if (d.valid && allowedInXml(d.ch)) {
            out.append(utf8.substr(i, d.size));
        } else {
            out += '?';
        }
        i += d.size;
    }
    return out;
}

// ---------------------------------------------------------------- Element

std::string Element::name() const {
    return node_ && node_->name ? c(node_->name) : "";
}

int Element::line() const {
    return node_ ? static_cast<int>(xmlGetLineNo(node_)) : 0;
}

bool Element::hasAttribute(std::string_view name) const {
    return node_ && xmlHasProp(node_, x(std::string(name).c_str())) != nullptr;
}

std::optional<std::string> Element::attribute(std::string_view name) const {
    if (!node_) return std::nullopt;
    xmlAttr* a = xmlHasProp(node_, x(std::string(name).c_str()));
    if (!a || a->type != XML_ATTRIBUTE_NODE) return std::nullopt;
    return take(xmlNodeGetContent(reinterpret_cast<xmlNode*>(a)));
}

std::string Element::attributeOr(std::string_view name, std::string_view fallback) const {
    auto v = attribute(name);
    return v ? std::move(*v) : std::string(fallback);
}

void Element::setAttribute(std::string_view name, std::string_view value) {
    if (!node_) throw Error("XML: нет элемента для атрибута " + std::string(name));
    const std::string safe = xmlSafeText(value);
    if (!xmlSetProp(node_, x(std::string(name).c_str()), x(safe.c_str()))) {
        throw Error("XML: не удалось записать атрибут " + std::string(name));
    }
}

void Element::removeAttribute(std::string_view name) {
    if (!node_) return;
    if (xmlAttr* a = xmlHasProp(node_, x(std::string(name).c_str()));
        a && a->type == XML_ATTRIBUTE_NODE) {
        xmlRemoveProp(a);
    }
}

std::vector<std::pair<std::string, std::string>> Element::attributes() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!node_) return out;
    for (xmlAttr* a = node_->properties; a; a = a->next) {
        out.emplace_back(c(a->name), take(xmlNodeGetContent(reinterpret_cast<xmlNode*>(a))));
    }
    return out;
}

Element Element::firstChild(std::string_view name) const {
    if (!node_) return {};
    return Element(const_cast<xmlNode*>(nextElement(node_->children, name)));
}

Element Element::nextSibling(std::string_view name) const {
    if (!node_) return {};
    return Element(const_cast<xmlNode*>(nextElement(node_->next, name)));
}

std::vector<Element> Element::children(std::string_view name) const {
    std::vector<Element> out;
    for (Element e = firstChild(name); e; e = e.nextSibling(name)) out.push_back(e);
    return out;
}

Element Element::parent() const {
    if (!node_ || !node_->parent || node_->parent->type != XML_ELEMENT_NODE) return {};
    return Element(node_->parent);
}

Element Element::ensureChild(std::string_view name) {
    if (Element e = firstChild(name)) return e;
    return appendChild(name);
}

Element Element::appendChild(std::string_view name) {
    if (!node_) throw Error("XML: нет элемента для вложенного " + std::string(name));
    xmlNode* n = xmlNewDocNode(node_->doc, nullptr, x(std::string(name).c_str()), nullptr);
    if (!n) throw Error("XML: не удалось создать элемент " + std::string(name));
    return Element(xmlAddChild(node_, n));
}

Element Element::appendCopy(const Element& source) {
    if (!node_ || !source.node_) throw Error("XML: нет элемента для копирования");
    xmlNode* n = xmlDocCopyNode(source.node_, node_->doc, 1);
    if (!n) throw Error("XML: не удалось скопировать элемент " + source.name());
    return Element(xmlAddChild(node_, n));
}

void Element::removeChildren() {
    if (!node_) return;
    while (xmlNode* ch = node_->children) {
        xmlUnlinkNode(ch);
        xmlFreeNode(ch);
    }
}

void Element::remove() {
    if (!node_) return;
    xmlUnlinkNode(node_);
    xmlFreeNode(node_);
    node_ = nullptr;
}

std::string Element::text() const {
    return node_ ? take(xmlNodeGetContent(node_)) : "";
}

void Element::setText(std::string_view text) {
    if (!node_) throw Error("XML: нет элемента для текста");
    removeChildren();
    const std::string safe = xmlSafeText(text);
    xmlNode* t = xmlNewDocTextLen(node_->doc, x(safe.c_str()), static_cast<int>(safe.size()));
    if (!t) throw Error("XML: не удалось записать текст");
    xmlAddChild(node_, t);
}

// ---------------------------------------------------------------- Document

Document::~Document() {
    if (doc_) xmlFreeDoc(doc_);
}

Document::Document(Document&& o) noexcept : doc_(std::exchange(o.doc_, nullptr)) {}

Document& Document::operator=(Document&& o) noexcept {
    if (this != &o) {
        if (doc_) xmlFreeDoc(doc_);
        doc_ = std::exchange(o.doc_, nullptr);
    }
    return *this;
}

Document Document::parse(std::string_view bytes, std::string_view source,
                         const ParseOptions& options) {
    initLibrary();
    if (bytes.size() > options.maxBytes || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        corrupt(source, "документ слишком велик (" + std::to_string(bytes.size()) + " байт)");
    }
    // Windows-1251 is read through our table: libxml2 gets UTF-8 and is told so. The name the
    // document declared is put back afterwards for declaredEncoding().
    const auto decl = findEncodingDecl(bytes);
    const std::string declared =
        decl ? std::string(bytes.substr(decl->offset, decl->length)) : std::string();
    const std::string& encoding = options.encoding.empty() ? declared : options.encoding;
    const bool ownTable = isWindows1251(encoding);
    std::string utf8;
    std::string_view input = bytes;
    const char* forced = options.encoding.empty() ? nullptr : options.encoding.c_str();
    int flags = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
    if (ownTable) {
        utf8 = windows1251DocumentToUtf8(bytes);
        if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
            corrupt(source, "документ слишком велик (" + std::to_string(bytes.size()) + " байт)");
        }
        input = utf8;
        forced = "UTF-8";
        flags |= XML_PARSE_IGNORE_ENC;
    }

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw Error("XML: не хватает памяти для разбора");
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxtOwner(ctxt, xmlFreeParserCtxt);
    ParseGuard guard;
    ctxt->_private = &guard;
    ctxt->sax->internalSubset = refuseDtd;
    ctxt->sax->externalSubset = refuseDtd;
    ctxt->sax->entityDecl = refuseEntity;
    guard.maxDepth = options.maxDepth;
    guard.start = ctxt->sax->startElementNs;
    guard.end = ctxt->sax->endElementNs;
    if (!guard.start || !guard.end) throw Error("XML: разбор без обработчиков SAX2");
    ctxt->sax->startElementNs = boundedStart;
    ctxt->sax->endElementNs = boundedEnd;
    // No network, no DTD loading or attribute defaults, no entity substitution; the input size
    // is bounded above, so the per-node limits of libxml2 are lifted for large blobs.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, input.data(), static_cast<int>(input.size()), nullptr,
                                      forced, flags);
    Document result(doc);
    if (guard.dtd) corrupt(source, "объявления DTD (DOCTYPE) не допускаются");
    if (guard.tooDeep) {
        corrupt(source,
                "вложенность элементов больше " + std::to_string(options.maxDepth) + " уровней");
    }
    if (!doc || !ctxt->wellFormed) corrupt(source, parserReason(ctxt));
    if (!xmlDocGetRootElement(doc)) corrupt(source, "нет корневого элемента");
    if (ownTable) {
        if (doc->encoding) xmlFree(const_cast<xmlChar*>(doc->encoding));
        doc->encoding = decl ? xmlStrdup(x(declared.c_str())) : nullptr;
    }
    return result;
}

Document Document::load(const std::filesystem::path& path, const ParseOptions& options) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > options.maxBytes) {
        corrupt(path.string(), "файл слишком велик (" + std::to_string(size) + " байт)");
    }
    const std::string bytes = readFile(path);
    return parse(bytes, path.string(), options);
}

Document Document::create(std::string_view rootName) {
    initLibrary();
    xmlDocPtr doc = xmlNewDoc(x("1.0"));
    if (!doc) throw Error("XML: не хватает памяти");
    Document result(doc);
    xmlNode* root = xmlNewDocNode(doc, nullptr, x(std::string(rootName).c_str()), nullptr);
    if (!root) throw Error("XML: не удалось создать элемент " + std::string(rootName));
    xmlDocSetRootElement(doc, root);
    return result;
}

Element Document::root() const {
    return doc_ ? Element(xmlDocGetRootElement(doc_)) : Element();
}

std::string Document::declaredEncoding() const {
    return doc_ && doc_->encoding ? c(doc_->encoding) : "";
}

Document Document::clone() const {
    if (!doc_) return {};
    xmlDocPtr copy = xmlCopyDoc(doc_, 1);
    if (!copy) throw Error("XML: не хватает памяти для копии документа");
    return Document(copy);
}

std::string Document::toBytes(const SaveOptions& options) const {
    if (!doc_ || !xmlDocGetRootElement(doc_)) throw Error("XML: пустой документ");
    std::string out = "<?xml version=\"1.0\" encoding=\"" + options.encoding + "\"";
    if (options.standalone)
        out += *options.standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
    out += "?>";
    out += options.afterDeclaration;

    // Windows-1251 is written through our table: libxml2 serializes UTF-8, which is converted
    // afterwards; any other encoding is libxml2's.
    const bool ownTable = isWindows1251(options.encoding);
    const std::string serialEncoding = ownTable ? "UTF-8" : options.encoding;
    std::string body;
    int saveFlags = XML_SAVE_NO_DECL;
    if (options.indent) saveFlags |= XML_SAVE_FORMAT;
    xmlSaveCtxtPtr save =
        xmlSaveToIO(appendToString, nullptr, &body, serialEncoding.c_str(), saveFlags);
    if (!save) throw Error("XML: неизвестная кодировка " + options.encoding);
    // Attribute values are escaped as character references wholesale when the document names no
    // encoding; naming the one being written keeps them as characters.
    xmlChar* keptEncoding = const_cast<xmlChar*>(doc_->encoding);
    doc_->encoding = xmlStrdup(x(serialEncoding.c_str()));
    const long treeResult = xmlSaveTree(save, xmlDocGetRootElement(doc_));
    const int closeResult = xmlSaveClose(save);
    xmlFree(const_cast<xmlChar*>(doc_->encoding));
    doc_->encoding = keptEncoding;
    if (treeResult < 0 || closeResult < 0) {
        throw Error("XML: документ не записан в кодировке " + options.encoding);
    }
    if (ownTable) body = utf8MarkupToWindows1251(body);
    out += body;
    out += options.trailer;
    return out;
}

void Document::save(const std::filesystem::path& path, const SaveOptions& options) const {
    writeFileAtomic(path, toBytes(options));
}

}  // namespace lv::xml
