"""Spelling marks as a user sees them: words typed into the page's fields
and the red of the marks under them counted in a screenshot."""

import json
import os
import subprocess
import tempfile

# One word per field; the page types each as a user would, into an empty
# field, so the engine checks it once the space ends the word.
WORDS = {"german": "Fahrrad", "english": "bicycle", "neither": "Fahrrdx", "french": "vélo"}
FIELDS = "".join('<textarea id="%s" spellcheck="true" rows="1" cols="20" '
                 'style="font: 20px sans-serif"></textarea><br>' % name for name in WORDS)
TYPE = """
var out = {};
for (var id of %s) {
  var field = document.getElementById(id);
  field.value = '';
  field.focus();
  document.execCommand('insertText', false, %s[id] + ' ');
  var r = field.getBoundingClientRect();
  out[id] = [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
}
document.activeElement.blur();
return out;
""" % (json.dumps(list(WORDS)), json.dumps(WORDS))


def red_pixels(desktop, wid, rects):
    """How many pixels of each field's rectangle (x, y, w, h) show the red
    of a spelling mark."""
    with tempfile.TemporaryDirectory() as scratch:
        shot = os.path.join(scratch, "window.png")
        desktop.x.screenshot_window(wid, shot)
        out = {}
        for name, (x, y, w, h) in rects.items():
            res = subprocess.run(
                ["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                 "-fuzz", "30%", "-fill", "white", "+opaque", "red",
                 "-fill", "black", "-opaque", "red", "-colorspace", "gray",
                 "-format", "%[fx:round((1-mean)*w*h)]", "info:"],
                capture_output=True, text=True, timeout=30, check=True)
            out[name] = int(res.stdout.strip())
        return out


def marked(desktop, wid):
    """The fields whose word is marked as misspelt."""
    rects = desktop.service.run("main", TYPE)

    def look():
        counts = red_pixels(desktop, wid, rects)
        return counts if counts["neither"] else None
    return look
