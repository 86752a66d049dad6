"""Spell checking in the user's languages: misspelt words typed into a
field are marked in every language the user reads that has a dictionary,
and in none when no dictionary is installed; the context menu offers the
guesses and only the entries that work in the client."""

import os

import pytest

from harness.session import wait_until
from harness.spelling import FIELDS, TYPE, WORDS, marked, red_pixels
from harness.steps import settle, wait_focused


def spelling_log(client):
    """What the client logged about spell checking (GLib writes the debug
    level to standard output)."""
    return [line for line in (client.stdout + client.stderr).splitlines()
            if "spell checking" in line]


def test_german_and_english_readers_get_both_dictionaries(desktop):
    desktop.service.set_root(body=FIELDS)
    client, wid = desktop.launch(env={"LANGUAGE": "de:en", "G_MESSAGES_DEBUG": "brisquel"})
    counts = wait_until(marked(desktop, wid), timeout=15, message="a spelling mark")
    assert counts["german"] == 0 and counts["english"] == 0
    assert counts["neither"] > 0 and counts["french"] > 0
    assert any(line.endswith("spell checking in: de_DE en_US") for line in spelling_log(client))


def test_english_when_no_language_of_the_reader_has_a_dictionary(desktop):
    desktop.service.set_root(body=FIELDS)
    client, wid = desktop.launch(env={"LANGUAGE": "fr", "G_MESSAGES_DEBUG": "brisquel"})
    counts = wait_until(marked(desktop, wid), timeout=15, message="a spelling mark")
    assert counts["english"] == 0
    assert counts["german"] > 0 and counts["neither"] > 0 and counts["french"] > 0


@pytest.mark.x11_only("the client enters a mount namespace without the dictionaries, made "
                      "for the user the tests run as; as root the Wayland desktop runs the "
                      "client as another user")
def test_without_dictionaries_nothing_is_marked(desktop):
    # The client alone sees an empty dictionary directory: Enchant's
    # hunspell provider always looks there. An ordinary user may mount only
    # in a user namespace of its own; a second one inside it gives the
    # client back the user's own id, which its session bus checks.
    as_user = ""
    if os.geteuid() != 0:
        as_user = "unshare --map-user=%d --map-group=%d " % (os.getuid(), os.getgid())
    wrapper = os.path.join(desktop.bin_dir, "without-dictionaries")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec unshare %s sh -c \'mount -t tmpfs none /usr/share/hunspell'
                ' && exec %s"$0" "$@"\' %s "$@"\n'
                % ("-m" if os.geteuid() == 0 else "-rm", as_user, desktop.binary))
    os.chmod(wrapper, 0o755)
    desktop.service.set_root(body=FIELDS)
    client, wid = desktop.launch(binary=wrapper,
                                 env={"LANGUAGE": "de:en", "G_MESSAGES_DEBUG": "brisquel"})
    rects = desktop.service.run("main", TYPE)
    wait_until(lambda: spelling_log(client), message="the spelling decision logged")
    assert spelling_log(client)[-1].endswith(
        "spell checking off: no language to check in")
    settle(2)
    assert red_pixels(desktop, wid, rects) == {name: 0 for name in WORDS}



def test_the_context_menu_offers_guesses_and_only_working_entries(desktop):
    svc = desktop.service
    svc.set_root(body='<textarea id="t" rows="2" cols="30" style="font: 24px sans-serif">'
                 '</textarea>')
    client, wid = desktop.launch(env={"LANGUAGE": "en"})
    wait_focused(desktop, wid)
    at = svc.run("main", """
        var t = document.getElementById('t'); t.focus();
        document.execCommand('insertText', false, 'bicyclle');
        var b = t.getBoundingClientRect();
        return {x: Math.round(b.left + 30), y: Math.round(b.top + 16)};""")
    value = "return [document.getElementById('t').value, window.getSelection().toString()];"

    def menu_choice(keys):
        desktop.x.click(wid, at["x"], at["y"], button=3)
        # Keys typed before the menu is up go to the text instead; on a busy
        # machine (three desktops side by side) the menu took over 0.5 s.
        settle(2.0)
        for key in keys:
            desktop.x.key(wid, key)

    # The first entry is the first guess, which replaces the misspelt word.
    menu_choice(["Down", "Return"])
    wait_until(lambda: svc.run("main", value)[0] == "bicycle", message="the guess taken")
    # The last is the client's "Preferences", set apart by a separator that
    # the keys pass over; before it "Select All": the engine's input method,
    # Unicode and emoji entries, which it puts after that, are gone.
    menu_choice(["Up", "Up", "Return"])
    wait_until(lambda: svc.run("main", value) == ["bicycle", "bicycle"],
               message="everything selected")
