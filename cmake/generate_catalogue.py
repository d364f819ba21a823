#!/usr/bin/env python3
"""Turns one message catalogue's JSON files into its typed C++ accessors.

    generate_catalogue.py --class AppLocalizations --messages DIR
                          --include app/l10n/app_localizations.h
                          --header OUT.h --source OUT.cpp
    generate_catalogue.py --class AppLocalizations --messages DIR --check

DIR holds one folder per message group, each with one file per language
(<group>/<lang>.json). The English file of a group declares its messages (kind,
parameters); every other language repeats each key with its own text. Any fault
in the data is reported with its file and key, and the exit status is 1, so the
build stops instead of the user meeting a missing or broken text.
See app/l10n/README.md for the format.
"""

import argparse
import json
import os
import re
import sys
from collections import OrderedDict

LANGUAGES = ["de", "en", "eo", "es", "fi", "fr", "it", "ja", "nl", "pl", "pt", "pt_BR", "ru", "tr", "uk"]
# Languages whose plural rules have few and many categories.
FEW_MANY_LANGUAGES = {"pl", "ru", "uk"}
FORM_NAMES = ["zero", "one", "two", "few", "many", "other"]
PARAM_TYPES = {"String": "const QString &", "int": "qint64 "}
KEY_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
PLACEHOLDER_RE = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
    "catch", "char", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit",
    "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float",
    "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept",
    "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public",
    "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw",
    "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "wchar_t", "while", "xor", "xor_eq",
    # Macros of the C library, the compiler and Qt that a member name must not meet.
    "assert", "errno", "major", "minor", "makedev", "stdin", "stdout", "stderr", "linux", "unix",
    "emit", "signals", "slots", "foreach", "forever",
}
# Member names the catalogue base class uses itself.
RESERVED_KEYS = {"localeName", "catalogueLanguage"}


class DataError(Exception):
    pass


class Problems:
    def __init__(self):
        self.items = []

    def add(self, where, text):
        self.items.append(f"{where}: {text}")


def cpp_name(key):
    return key + "_" if key in CPP_KEYWORDS else key


def class_suffix(lang):
    return "PtBr" if lang == "pt_BR" else lang[0].upper() + lang[1:]


# --- reading -----------------------------------------------------------------

class Message:
    """One message as the English file declares it."""

    def __init__(self, key, group, kind):
        self.key = key
        self.group = group
        self.kind = kind            # plain, param, composite, plural, pluralPair
        self.params = OrderedDict()  # name -> "String" | "int"
        self.ignored = set()
        self.count = None           # plural: the count's name
        self.parts = OrderedDict()  # pluralPair: part placeholder -> count name
        self.same_in = set()
        self.note = ""
        self.keep_blanks = False    # a separator such as ", " keeps its blank
        self.texts = {}             # lang -> str | {form: str} | {"frame": str, part: {form: str}}


def load_json(path, problems):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=OrderedDict)
    except (OSError, json.JSONDecodeError) as e:
        problems.add(path, f"cannot read: {e}")
        return None


def declare(key, spec, group, where, problems):
    """Builds a Message from its English entry."""
    if isinstance(spec, str):
        m = Message(key, group, "plain")
        m.texts["en"] = spec
        return m
    if not isinstance(spec, dict):
        problems.add(where, "a message is a text or an object")
        return None
    known = {"text", "params", "ignored", "takes", "plural", "forms", "pluralPair", "frame",
             "sameIn", "keepBlanks", "note"}
    for field in spec:
        if field not in known and not ("pluralPair" in spec and field in spec["pluralPair"]):
            problems.add(where, f"unknown field {field!r}")
    if "plural" in spec:
        m = Message(key, group, "plural")
        m.count = spec["plural"]
        m.params[m.count] = "int"
        for name, typ in (spec.get("params") or {}).items():
            m.params[name] = typ
        m.texts["en"] = spec.get("forms")
    elif "pluralPair" in spec:
        m = Message(key, group, "pluralPair")
        pair = spec["pluralPair"]
        if not isinstance(pair, dict) or len(pair) != 2:
            problems.add(where, "pluralPair names two parts, each with its count")
            return None
        for part, count in pair.items():
            m.parts[part] = count
            m.params[count] = "int"
        m.texts["en"] = OrderedDict((f, spec.get(f)) for f in ["frame", *pair.keys()])
    elif "takes" in spec:
        m = Message(key, group, "composite")
        for name in spec["takes"]:
            m.params[name] = "String"
        m.texts["en"] = spec.get("text")
    else:
        m = Message(key, group, "param" if spec.get("params") else "plain")
        for name, typ in (spec.get("params") or {}).items():
            m.params[name] = typ
        m.texts["en"] = spec.get("text")
    m.ignored = set(spec.get("ignored") or [])
    m.same_in = set(spec.get("sameIn") or [])
    m.note = spec.get("note", "")
    m.keep_blanks = bool(spec.get("keepBlanks", False))
    for name, typ in m.params.items():
        if typ not in PARAM_TYPES:
            problems.add(where, f"parameter {name} has type {typ!r}; use String or int")
    for name in m.ignored:
        if name not in m.params:
            problems.add(where, f"ignored parameter {name} is not a parameter")
    for lang in m.same_in:
        if lang != "*" and lang not in LANGUAGES:
            problems.add(where, f"sameIn names an unknown language {lang!r}")
    return m


def translation(m, value, where, problems):
    """The text of one non-English language, in the shape the kind needs."""
    if isinstance(value, dict) and m.kind in ("plain", "param", "composite"):
        extra = set(value) - {"text", "note"}
        if extra:
            problems.add(where, f"unknown field(s) {sorted(extra)}")
        return value.get("text")
    if isinstance(value, dict) and m.kind == "plural" and "forms" in value:
        return value["forms"]
    return value


def read_catalogue(messages_dir, problems):
    messages = OrderedDict()
    if not os.path.isdir(messages_dir):
        problems.add(messages_dir, "no such folder")
        return messages
    groups = sorted(d for d in os.listdir(messages_dir) if os.path.isdir(os.path.join(messages_dir, d)))
    if not groups:
        problems.add(messages_dir, "no message groups")
    for group in groups:
        gdir = os.path.join(messages_dir, group)
        files = sorted(f for f in os.listdir(gdir) if f.endswith(".json"))
        for f in files:
            if f[:-5] not in LANGUAGES:
                problems.add(os.path.join(gdir, f), "not a language of the catalogue")
        en_path = os.path.join(gdir, "en.json")
        if not os.path.exists(en_path):
            problems.add(gdir, "no en.json")
            continue
        en = load_json(en_path, problems)
        if en is None:
            continue
        declared = OrderedDict()
        for key, spec in en.items():
            where = f"{en_path}: {key}"
            if not KEY_RE.match(key):
                problems.add(where, "a key is lowerCamelCase")
                continue
            if key in RESERVED_KEYS:
                problems.add(where, "this key is reserved by the catalogue type")
                continue
            if key in messages:
                problems.add(where, f"defined twice (also in group {messages[key].group})")
                continue
            m = declare(key, spec, group, where, problems)
            if m:
                declared[key] = m
                messages[key] = m
        for lang in LANGUAGES:
            if lang == "en":
                continue
            path = os.path.join(gdir, f"{lang}.json")
            if not os.path.exists(path):
                if lang != "pt_BR":
                    problems.add(path, "missing: every language but pt_BR has a file per group")
                continue
            data = load_json(path, problems)
            if data is None:
                continue
            for key, value in data.items():
                where = f"{path}: {key}"
                if key not in declared:
                    problems.add(where, "not declared in this group's en.json")
                    continue
                declared[key].texts[lang] = translation(declared[key], value, where, problems)
            if lang != "pt_BR":
                for key in declared:
                    if key not in data:
                        problems.add(f"{path}: {key}", "missing translation")
    return messages


# --- checking ----------------------------------------------------------------

def check_text(text, allowed, required, where, problems, once=True, keep_blanks=False):
    """A text's own rules, then its placeholders against the message's parameters."""
    if not isinstance(text, str):
        problems.add(where, "expected a text")
        return
    if text == "":
        problems.add(where, "empty text")
    if text != text.strip() and not keep_blanks:
        problems.add(where, "leading or trailing blank")
    if "..." in text:
        problems.add(where, 'three full stops; write the ellipsis "…"')
    stripped = PLACEHOLDER_RE.sub("", text)
    if "{" in stripped or "}" in stripped:
        problems.add(where, "a brace outside a {placeholder}")
    found = PLACEHOLDER_RE.findall(text)
    for name in found:
        if name not in allowed:
            problems.add(where, f"unknown placeholder {{{name}}}")
    for name in set(found):
        if once and found.count(name) > 1:
            problems.add(where, f"placeholder {{{name}}} appears {found.count(name)} times")
    for name in required:
        if name not in found:
            problems.add(where, f"placeholder {{{name}}} is missing")


def check_forms(forms, lang, count, other_params, where, problems):
    if not isinstance(forms, dict):
        problems.add(where, "a plural message has an object of forms")
        return
    for form in forms:
        if form not in FORM_NAMES:
            problems.add(where, f"unknown plural form {form!r}")
    if "other" not in forms:
        problems.add(where, "no other form")
    base = lang.split("_")[0]
    if base in FEW_MANY_LANGUAGES:
        for form in ("few", "many"):
            if form not in forms:
                problems.add(where, f"no {form} form")
    else:
        for form in ("few", "many"):
            if form in forms:
                problems.add(where, f"{form} form in a language that never selects it")
    for form, text in forms.items():
        # Forms that serve many counts must show which count.
        needs_count = form in ("few", "many", "other")
        check_text(text, {count, *other_params}, ([count] if needs_count else []) + list(other_params),
                   f"{where} [{form}]", problems)


def check_message(m, messages, problems):
    usable = [p for p in m.params if p not in m.ignored]
    for lang, text in m.texts.items():
        where = f"{m.group}/{lang}.json: {m.key}"
        if m.kind in ("plain", "param", "composite"):
            check_text(text, set(usable), usable, where, problems, keep_blanks=m.keep_blanks)
        elif m.kind == "plural":
            others = [p for p in usable if p != m.count]
            check_forms(text, lang, m.count, others, where, problems)
        elif m.kind == "pluralPair":
            if not isinstance(text, dict):
                problems.add(where, "a plural pair has a frame and one object of forms per part")
                continue
            extra = set(text) - {"frame", *m.parts}
            if extra:
                problems.add(where, f"unknown field(s) {sorted(extra)}")
            check_text(text.get("frame"), set(m.parts), list(m.parts), f"{where} [frame]", problems)
            for part, count in m.parts.items():
                check_forms(text.get(part), lang, count, [], f"{where} [{part}]", problems)
    if m.kind == "composite":
        for name in m.params:
            if name not in messages:
                problems.add(f"{m.group}/en.json: {m.key}", f"takes {name}, which is no message of this catalogue")
    # A translation equal to the English text is a text nobody translated,
    # unless the English entry says the languages agree.
    english = m.texts.get("en")
    for lang, text in m.texts.items():
        if lang == "en" or text is None:
            continue
        if text == english and "*" not in m.same_in and lang not in m.same_in:
            problems.add(f"{m.group}/{lang}.json: {m.key}", 'same text as English; translate it, or list the language in "sameIn"')
    if m.texts.get("pt_BR") is not None and m.texts.get("pt_BR") == m.texts.get("pt"):
        problems.add(f"{m.group}/pt_BR.json: {m.key}", "same as the European text; leave it out")


# --- writing -----------------------------------------------------------------

def cpp_literal(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif code < 0x20:
            out.append(f"\\x{code:02x}\"\"")
        elif code < 0x80:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    return 'QStringLiteral("' + "".join(out) + '")'


def render_text(text, params):
    """A C++ expression that joins the literal pieces with the parameter values."""
    pieces = []
    pos = 0
    for match in PLACEHOLDER_RE.finditer(text):
        if match.start() > pos:
            pieces.append(cpp_literal(text[pos:match.start()]))
        name = match.group(1)
        pieces.append(f"QString::number({name})" if params[name] == "int" else f"QString({name})")
        pos = match.end()
    if pos < len(text):
        pieces.append(cpp_literal(text[pos:]))
    if not pieces:
        return "QString()"
    if len(pieces) == 1 and pieces[0].startswith("QString::number"):
        return pieces[0]
    return " + ".join(pieces)


def signature(m, with_names=True):
    args = []
    for name, typ in m.params.items():
        unused = name in m.ignored
        args.append(PARAM_TYPES[typ] + ("" if (unused or not with_names) else name) +
                    (f" /*{name}*/" if unused and with_names else ""))
    return ", ".join(args)


def declaration_args(m):
    return ", ".join(PARAM_TYPES[t] + n for n, t in m.params.items())


def forms_switch(forms, count, params, indent):
    defined = [f"PluralForm::{f}" for f in FORM_NAMES if f in forms]
    mask = "PluralForms(" + defined[0] + ")" + "".join(" | " + d for d in defined[1:])
    lines = [f"{indent}switch (selectPluralForm({count}, localeName(), {mask})) {{"]
    for form in FORM_NAMES:
        if form in forms and form != "other":
            lines.append(f"{indent}case PluralForm::{form}:")
            lines.append(f"{indent}    return {render_text(forms[form], params)};")
    lines.append(f"{indent}default:")
    lines.append(f"{indent}    return {render_text(forms['other'], params)};")
    lines.append(f"{indent}}}")
    return lines


def body(m, lang_text, cls):
    name = cpp_name(m.key)
    head = f"QString {cls}::{name}({signature(m)}) const {{"
    lines = [head]
    if m.kind in ("plain", "param", "composite"):
        lines.append(f"    return {render_text(lang_text, m.params)};")
    elif m.kind == "plural":
        lines += forms_switch(lang_text, m.count, m.params, "    ")
    else:
        for part, count in m.parts.items():
            lines.append(f"    const QString {part} = [&]() -> QString {{")
            lines += forms_switch(lang_text[part], count, m.params, "        ")
            lines.append("    }();")
        part_params = {p: "String" for p in m.parts}
        lines.append(f"    return {render_text(lang_text['frame'], part_params)};")
    lines.append("}")
    return lines


def doc_comment(m):
    english = m.texts.get("en")
    if m.kind == "plural":
        shown = english.get("other", "")
    elif m.kind == "pluralPair":
        shown = english.get("frame", "")
    else:
        shown = english or ""
    return f"    // {shown}"


def lower_first(name):
    return name[0].lower() + name[1:]


def write_outputs(cls, include, messages, header_path, source_path, fallback_english):
    langs = LANGUAGES
    h = ["// Generated from the message files by cmake/generate_catalogue.py. Do not edit.",
         "#pragma once", "",
         "#include <QString>", "#include <QtGlobal>", "#include <memory>", "",
         '#include "l10n_runtime/catalogue_language.h"',
         '#include "l10n_runtime/localization_scope.h"', "",
         "class QObject;", "",
         "namespace qn {", "",
         f"class {cls} {{",
         "public:",
         f"    virtual ~{cls}() = default;",
         f"    {cls}(const {cls} &) = delete;",
         f"    {cls} &operator=(const {cls} &) = delete;", "",
         "    // The implementation's locale name (\"de\", \"pt_BR\"); it picks the plural forms.",
         "    const QString &localeName() const { return m_localeName; }",
         "    CatalogueLanguage catalogueLanguage() const { return m_language; }", ""]
    for m in messages.values():
        h.append(doc_comment(m))
        h.append(f"    virtual QString {cpp_name(m.key)}({declaration_args(m)}) const = 0;")
    h += ["", "protected:",
          f"    explicit {cls}(CatalogueLanguage language);", "",
          "private:",
          "    CatalogueLanguage m_language;",
          "    QString m_localeName;",
          "};", ""]
    for lang in langs:
        sub = cls + class_suffix(lang)
        base = cls + "Pt" if lang == "pt_BR" else cls
        h.append(f"class {sub} {'' if lang == 'pt' else 'final '}: public {base} {{")
        h.append("public:")
        if lang == "pt":
            h.append(f"    {sub}() : {sub}(CatalogueLanguage::pt) {{}}")
        else:
            h.append(f"    {sub}() : {base}(CatalogueLanguage::{lang.replace('_BR', 'Br')}) {{}}")
        for m in messages.values():
            if lang == "pt_BR" and m.texts.get("pt_BR") is None:
                continue
            h.append(f"    QString {cpp_name(m.key)}({declaration_args(m)}) const override;")
        if lang == "pt":
            h.append("")
            h.append("protected:")
            h.append(f"    explicit {sub}(CatalogueLanguage language) : {cls}(language) {{}}")
        h.append("};")
        h.append("")
    lookup = "lookup" + cls
    h += [f"// A new catalogue object for one of the 15 locales; UnsupportedLocaleError otherwise.",
          f"std::shared_ptr<const {cls}> {lookup}(const LocaleId &locale);",
          f"std::shared_ptr<const {cls}> {lookup}(CatalogueLanguage language);", "",
          "// The catalogue of the view's localisation scope; " +
          ("a new English one when no scope above it holds one." if fallback_english else "null outside every scope."),
          f"std::shared_ptr<const {cls}> {lower_first(cls)}Of(const QObject *view);", "",
          "// The delegate the application root installs: it supports the 14 catalogue languages",
          "// and loads without waiting.",
          f"std::shared_ptr<const {cls}> load{cls}(const LocaleId &locale);",
          f"LocalizationDelegate {lower_first(cls)}Delegate();", "",
          "} // namespace qn", ""]

    s = ["// Generated from the message files by cmake/generate_catalogue.py. Do not edit.",
         f'#include "{include}"', "",
         '#include "l10n_runtime/plural.h"', "",
         "namespace qn {", "",
         f"{cls}::{cls}(CatalogueLanguage language)",
         "    : m_language(language), m_localeName(catalogueLocaleName(language)) {}", ""]
    for lang in langs:
        sub = cls + class_suffix(lang)
        for m in messages.values():
            text = m.texts.get(lang)
            if text is None:
                continue
            s += body(m, text, sub)
            s.append("")
    s += [f"std::shared_ptr<const {cls}> {lookup}(CatalogueLanguage language) {{",
          "    switch (language) {"]
    for lang in langs:
        s.append(f"    case CatalogueLanguage::{lang.replace('_BR', 'Br')}:")
        s.append(f"        return std::make_shared<const {cls}{class_suffix(lang)}>();")
    s += ["    }", f"    return std::make_shared<const {cls}En>();", "}", "",
          f"std::shared_ptr<const {cls}> {lookup}(const LocaleId &locale) {{",
          f'    return {lookup}(catalogueLanguageOrThrow(locale, "{cls}"));', "}", "",
          f"std::shared_ptr<const {cls}> {lower_first(cls)}Of(const QObject *view) {{",
          "    const auto scope = LocalizationScope::of(view);",
          f"    auto catalogue = scope ? scope->get<{cls}>() : nullptr;"]
    if fallback_english:
        s += ["    if (!catalogue)", f"        catalogue = {lookup}(CatalogueLanguage::en);"]
    s += ["    return catalogue;", "}", "",
          f"std::shared_ptr<const {cls}> load{cls}(const LocaleId &locale) {{ return {lookup}(locale); }}", "",
          f"LocalizationDelegate {lower_first(cls)}Delegate() {{",
          f'    return {{QStringLiteral("{cls}"), QStringLiteral("{cls}"), &catalogueSupports,',
          f"            [](LocalizationScope &scope, const LocaleId &locale) {{ scope.set<{cls}>(load{cls}(locale)); }}}};",
          "}", "",
          "} // namespace qn", ""]
    write_file(header_path, "\n".join(h))
    write_file(source_path, "\n".join(s))


def write_file(path, content):
    # Always written, so the build sees the outputs newer than the data.
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".part"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--class", dest="cls", required=True)
    ap.add_argument("--messages", required=True)
    ap.add_argument("--include")
    ap.add_argument("--header")
    ap.add_argument("--source")
    ap.add_argument("--check", action="store_true", help="check the data, write nothing")
    ap.add_argument("--fallback-english", action="store_true",
                    help="views outside every scope get the English catalogue")
    args = ap.parse_args(argv)

    problems = Problems()
    messages = read_catalogue(args.messages, problems)
    for m in messages.values():
        check_message(m, messages, problems)
    if problems.items:
        for line in problems.items:
            print(f"{args.cls}: {line}", file=sys.stderr)
        print(f"{args.cls}: {len(problems.items)} problem(s) in {args.messages}", file=sys.stderr)
        return 1
    if args.check:
        return 0
    if not (args.include and args.header and args.source):
        print("--include, --header and --source are needed to generate", file=sys.stderr)
        return 2
    write_outputs(args.cls, args.include, messages, args.header, args.source, args.fallback_english)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
