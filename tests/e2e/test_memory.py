"""A page that allocates without end: the engine ends its web process at
the memory ceiling, the client reloads the page and lives on."""

import pytest

# A test-only switch: a ceiling a test page reaches in seconds.
SMALL_CEILING = {"BRISQUEL_TEST_WEB_MEMORY_LIMIT_MB": "400"}

EAT = """
window.__hoard = [];
setInterval(function () {
  var chunk = new Uint8Array(32 * 1024 * 1024);
  for (var i = 0; i < chunk.length; i += 4096) chunk[i] = 1;
  window.__hoard.push(chunk);
}, 100);
return null;
"""


@pytest.mark.timeout(180)
def test_a_page_that_eats_memory_is_ended_and_comes_back(desktop):
    client, _ = desktop.launch(env=SMALL_CEILING)
    svc = desktop.service
    first = svc.loads("main")[0]["instance"]
    svc.run("main", EAT)
    again = svc.wait_load("main", count=2, timeout=60)
    assert again["instance"] != first
    assert client.running()
    assert "used more memory than its ceiling" in client.stderr
    # The page that came back works.
    assert svc.run("main", "return 6 * 7;") == 42
