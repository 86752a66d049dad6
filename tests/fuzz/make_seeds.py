#!/usr/bin/python3
"""Writes the fuzzers' seed corpus: cases of the URL conformance data, and
hand-made edge cases of the other readers. Run from anywhere; it rewrites
only the files named seed-* in corpus/<target>/, so regression inputs kept
beside them stay."""
import json
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent / "data" / "wpt-url"


def write(target, seeds):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("seed-*"):
        old.unlink()
    for name, content in seeds:
        if isinstance(content, str):
            content = content.encode("utf-8", "surrogateescape")
        (folder / f"seed-{name}").write_bytes(content)


def url_seeds():
    cases = [c for c in json.loads((DATA / "urltestdata.json").read_text()) if isinstance(c, dict)]
    seeds = []
    # Every third case keeps the corpus small but spans all sections of the data.
    for i, case in enumerate(cases[::3]):
        text = case["input"]
        if case.get("base"):
            text += "\0" + case["base"]
        seeds.append((f"wpt-{i:03d}", text))
    hosts = [c for c in json.loads((DATA / "toascii.json").read_text()) if isinstance(c, dict)]
    for i, case in enumerate(hosts[::2]):
        seeds.append((f"toascii-{i:02d}", f"https://{case['input']}/x?y#z"))
    seeds += [
        ("service", "https://brisquel.test/"),
        ("service-port", "https://brisquel.test:8443/\0https://brisquel.test/"),
        ("legal-apps", "/legal/apps\0https://brisquel.test/some/path"),
        ("download", "/downloads/app.AppImage\0https://brisquel.test/"),
        ("blob", "blob:https://brisquel.test/0f3c"),
        ("data", "data:text/html,<p>x</p>"),
    ]
    return seeds


def settings_seeds():
    return [
        ("false", '{\n  "keep_running": false\n}'),
        ("true", '{\n  "keep_running": true\n}'),
        ("empty-object", "{}"),
        ("other-members", '{"theme": {"a": [1, 2.5e3, null]}, "keep_running": false, "x": "y"}'),
        ("nested-key", '{"a": {"keep_running": 1}, "keep_running": false}'),
        ("duplicate", '{"keep_running": false, "keep_running": false}'),
        ("string", '{"keep_running": "false"}'),
        ("number", '{"keep_running": 0}'),
        ("null-member", '{"keep_running": null}'),
        ("array-false", "[false]"),
        ("array-empty", "[ ]"),
        ("array-two", "[true, false]"),
        ("array-object", "[{}]"),
        ("null", "null"),
        ("scalar", "true"),
        ("empty", ""),
        ("whitespace", " \t\r\n"),
        ("trailing", '{"keep_running": false} x'),
        ("trailing-space", '{"keep_running": false}\n\n'),
        ("bom", b'\xef\xbb\xbf{"keep_running": false}'),
        ("nul", b'{"keep_running": false}\0'),
        ("latin1", b'{"n\xe4me": 1, "keep_running": false}'),
        ("escapes", '{"keep_\\u0072unning": false, "\\ud83d\\ude00": "\\n"}'),
        ("comment", '{"keep_running": false /* no */}'),
        ("deep", "[" * 200 + "]" * 200),
    ]


def commands_seeds():
    content = "content\nhttps://brisquel.test/inbox\n\n"
    title_bar = "title-bar\nbrisquel://localhost/title-bar.html\npackaged\n"
    offer = ('{"offer": {"version": "1.3.0", "downloads": {"windows": {"path": "/downloads/a.exe",'
             ' "sha256": "00"}, "linux": ["/downloads/a.AppImage", "' + "ab" * 32 + '"]}}}')
    return [
        ("notify", content + 'notify\n{"title": "New message", "body": "Hello"}'),
        ("attention", content + "attention\n"),
        ("attention-empty-args", content + "attention\n{}"),
        ("unread", content + 'unread\n{"count": 3}'),
        ("unread-max", content + 'unread\n{"count": 4294967295}'),
        ("unread-too-big", content + 'unread\n{"count": 4294967296}'),
        ("unread-negative", content + 'unread\n{"count": -1}'),
        ("unread-fraction", content + 'unread\n{"count": 1.5}'),
        ("unread-float", content + 'unread\n{"count": 3.0}'),
        ("unread-string", content + 'unread\n{"count": "3"}'),
        ("theme", content + 'theme\n{"dark": true, "background": "#1e1e1e"}'),
        ("theme-no-dark", content + 'theme\n{"background": "#fff"}'),
        ("update-offer", content + "update_offer\n" + offer),
        ("args-array", content + "notify\n[\"a\", \"b\"]"),
        ("other-origin", 'content\nhttps://accounts.example.com/\n\nnotify\n{"title": "a", "body": "b"}'),
        ("other-scheme", 'content\nhttp://brisquel.test/\n\nunread\n{"count": 1}'),
        ("other-port", 'content\nhttps://brisquel.test:8443/\n\nunread\n{"count": 1}'),
        ("host-suffix", 'content\nhttps://brisquel.test.example/\n\nunread\n{"count": 1}'),
        ("packaged-content", 'content\nhttps://brisquel.test/\npackaged\nunread\n{"count": 1}'),
        ("content-title-bar", content + 'title_bar\n{"action": "home"}'),
        ("title-bar", title_bar + 'title_bar\n{"action": "maximize"}'),
        ("title-bar-state", title_bar + "title_bar_state\n"),
        ("title-bar-theme", title_bar + 'theme\n{"dark": false, "background": ""}'),
        ("remote-title-bar", 'title-bar\nhttps://brisquel.test/\n\ntitle_bar_state\n'),
        ("unknown", content + "open_window\n{}"),
        ("hyphenated", title_bar + "title-bar\n{\"action\": \"home\"}"),
    ]


def offer_seeds():
    digest = "0123456789abcdef" * 4
    download = {"path": "/downloads/brisquel-1.3.0.AppImage", "sha256": digest}
    windows = {"path": "/downloads/brisquel-1.3.0.msi", "sha256": digest.upper()}
    offers = [
        ("object", {"version": "1.3.0", "downloads": {"windows": windows, "linux": download}}),
        ("array", ["1.3.0", [["/downloads/a.msi", digest], ["/downloads/a.AppImage", digest]]]),
        ("mixed", ["1.3.0", {"windows": ["a", "b"], "linux": download}]),
        ("extra-keys", {"version": " 2.0.0\n", "notes": "Faster", "downloads": {
            "windows": dict(windows, size=3), "linux": dict(download, signature=None), "mac": {}}}),
        ("no-windows", {"version": "1.3.0", "downloads": {"linux": download}}),
        ("windows-number", {"version": "1.3.0", "downloads": {"windows": {"path": 1, "sha256": "x"},
                                                             "linux": download}}),
        ("version-number", {"version": 130, "downloads": {"windows": windows, "linux": download}}),
        ("array-three", ["1.3.0", [windows, download], "extra"]),
        ("array-one", ["1.3.0"]),
        ("short-path", {"version": "1.3.0", "downloads": {"windows": windows, "linux": {
            "path": "/downloads/", "sha256": digest}}}),
        ("bad-path", {"version": "1.3.0", "downloads": {"windows": windows, "linux": {
            "path": "/downloads/../x", "sha256": digest + "0"}}}),
        ("null", None),
        ("string", "1.3.0"),
    ]
    return [(name, json.dumps(value, indent=1)) for name, value in offers]


def version_seeds():
    triples = [
        ("running", ["1.2.1", "1.2.2", "1.3.0"]),
        ("prerelease", ["1.2.1-beta", "1.3.0-beta", "1.3.0-beta.2"]),
        ("prerelease-order", ["1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta"]),
        ("prerelease-numeric", ["1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1"]),
        ("build", ["1.2.1+7", "1.2.1+007", "1.2.1+7.a"]),
        ("build-text", ["1.2.1+build.1", "1.2.1+build.01", "1.2.1+Build"]),
        ("whitespace", [" 1.3.0\n", "\u3000\u00a01.3.0\u2028", "1.3.0\u0085"]),
        ("invalid", ["v1.3.0", "1.3", "1.3. 0"]),
        ("leading-zero", ["01.2.3", "1.2.3-01", "1.2.3+01"]),
        ("empty-parts", ["1.2.3-", "1.2.3+", "1.2.3-a..b"]),
        ("big", ["99999999999999999999.0.0", "100000000000000000000.0.0", "2.0.0-0"]),
        ("hyphens", ["1.2.3--", "1.2.3-a-b+c-d", "1.2.3-0a"]),
    ]
    return [(name, "\0".join(texts)) for name, texts in triples]


def locale_seeds():
    def env(language=None, lc_all=None, lc_messages=None, lang=None):
        fields = [language, lc_all, lc_messages, lang]
        return b"\0".join(b"-" if f is None else b"=" + (f if isinstance(f, bytes) else f.encode())
                          for f in fields)
    return [
        ("language-list", env(language="fr:de", lang="de_DE.UTF-8")),
        ("lc-messages-c", env(lc_messages="C.UTF-8", lang="de_DE.UTF-8")),
        ("language-empty", env(language="", lang="it_IT.UTF-8")),
        ("language-leading-colon", env(language=":de")),
        ("language-trailing-colon", env(language="de:")),
        ("upper-case", env(lang="TR_tr")),
        ("three-letters", env(lang="deu")),
        ("region-number", env(lang="es-419")),
        ("portuguese", env(lang="pt_BR.UTF-8")),
        ("none", env()),
        ("lc-all-not-utf8", env(lc_all=b"fr_FR.\xff", lang="de_DE")),
        ("modifier", env(lc_all="es_ES@euro")),
        ("dotted-i", env(lang="\u0130t_IT")),
        ("kelvin", env(lang="\u212ade")),
    ]


def window_state_seeds():
    main = {"width": 1200, "height": 800, "x": 100, "y": 50, "prev_x": 100, "prev_y": 50,
            "maximized": False, "visible": True, "decorated": True, "fullscreen": False}
    files = [
        ("main", {"main": main}),
        ("two-windows", {"main": dict(main, maximized=True), "title-bar": dict(main, width=0)}),
        ("missing-member", {"main": {k: v for k, v in main.items() if k != "prev_y"}}),
        ("extra-member", {"main": dict(main, scale=1.5), "version": 2}),
        ("wrong-type", {"main": dict(main, visible=1), "other": dict(main, x="5")}),
        ("fraction", {"main": dict(main, width=1200.0)}),
        ("negative-size", {"main": dict(main, width=-1)}),
        ("limits", {"main": dict(main, width=4294967295, height=0, x=-2147483648,
                                 y=2147483647, prev_x=-2147483648, prev_y=2147483647)}),
        ("out-of-range", {"main": dict(main, x=2147483648), "b": dict(main, width=4294967296)}),
        ("unicode-label", {"fen\u00eatre": main, "\u0000": main}),
        ("not-object", [main]),
        ("null", None),
    ]
    seeds = [(name, json.dumps(value, indent=2)) for name, value in files]
    seeds.append(("duplicate-label", '{"main": %s, "main": {"width": 1}}' % json.dumps(main)))
    seeds.append(("trailing", json.dumps({"main": main}) + " ]"))
    return seeds


def command_message_seeds():
    # The private script sends the document's address, a line break, then
    # the page's call.
    calls = [
        ("notify", "https://brisquel.test/inbox",
         {"id": 1, "command": "notify", "args": {"title": "a", "body": "b"}}),
        ("no-args", "https://brisquel.test/", {"id": 2, "command": "attention"}),
        ("null-args", "brisquel://app/title-bar.html",
         {"id": 3, "command": "title_bar_state", "args": None}),
        ("array-args", "https://brisquel.test/", {"id": 4, "command": "unread", "args": [3]}),
        ("empty-command", "x", {"id": 5, "command": ""}),
        ("no-id", "https://brisquel.test/", {"command": "notify", "args": {}}),
        ("unsafe-id", "x", {"id": 9007199254740992, "command": "a"}),
        ("fraction-id", "x", {"id": 1.5, "command": "a"}),
        ("number-command", "x", {"id": 6, "command": 1}),
        ("offer", "https://brisquel.test/", {"id": 7, "command": "update_offer", "args": {
            "offer": {"version": "1.3.0", "downloads": {"windows": ["a", "b"], "linux": ["c", "d"]}}}}),
    ]
    seeds = [(name, address + "\n" + json.dumps(value)) for name, address, value in calls]
    deep = "[" * 63 + "]" * 63
    seeds.append(("depth-limit", 'y\n{"id":1,"command":"x","args":{"a":%s}}' % deep))
    seeds.append(("too-deep", 'y\n{"id":1,"command":"x","args":{"a":[%s]}}' % deep))
    seeds.append(("brackets-in-string", '[[[{{{\\"\n{"id":1,"command":"x[[[{{{\\"","args":{}}'))
    seeds.append(("no-address", '{"id":1,"command":"x"}'))
    seeds.append(("two-lines", 'a\nb\n{"id":1,"command":"x"}'))
    seeds.append(("trailing-nul", b'y\n{"id":1,"command":"x"}\0[[['))
    seeds.append(("not-utf8", b'y\n{"id":1,"command":"x\xff"}'))
    return seeds

def packaged_path_seeds():
    paths = [
        ("root", "/"), ("title-bar", "/title-bar.html"), ("font", "/fonts/inter-latin-5.3.0.woff2"),
        ("encoded", "/fonts/Inter%2DLICENSE.txt"), ("dots", "/fonts/../title-bar.html"),
        ("dot-end", "/fonts/."), ("dotdot-end", "/fonts/.."), ("above-root", "/../etc/passwd"),
        ("encoded-dots", "/%2e%2e/x"), ("encoded-slash", "/fonts%2f..%2fx"),
        ("encoded-backslash", "/a%5cb"), ("control", "/a%0ab"), ("relative", "title-bar.html"),
        ("empty", ""), ("double-slash", "//x//y"), ("percent-tail", "/a%2"),
        ("percent-percent", "/%25%32%66"),
    ]
    return paths


def main():
    write("url", url_seeds())
    write("settings", settings_seeds())
    write("commands", commands_seeds())
    write("offer", offer_seeds())
    write("version", version_seeds())
    write("locale", locale_seeds())
    write("window_state", window_state_seeds())
    write("command_message", command_message_seeds())
    write("packaged_path", packaged_path_seeds())


if __name__ == "__main__":
    main()
