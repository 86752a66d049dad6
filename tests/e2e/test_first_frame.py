"""The page is drawn when the window first shows, without any input: the
content itself, not only the background colour behind it."""

import pytest

from harness.session import wait_until
from harness.steps import window_colours

pytestmark = pytest.mark.per_display(
    "the first frame is drawn through the display's own surface")

KEEP_RUNNING_OFF = '{"keep_running": false}'
BACKGROUND = "204080"
CONTENT = "e0a000"
# A block of content over most of the page, and the points that tell it
# from the page's background: its middle, and a corner the block leaves.
BLOCK = ('<div style="position: fixed; left: 100px; top: 100px; width: 800px; height: 500px;'
         ' background: #%s"></div>' % CONTENT)
POINTS = [(500, 350), (1100, 750)]
STARTS = 5


@pytest.mark.timeout(60 + 40 * STARTS)
def test_every_start_draws_the_pages_content(desktop):
    svc = desktop.service
    x = desktop.x
    desktop.write_settings(KEEP_RUNNING_OFF)
    seen = []
    for run in range(STARTS):
        svc.reset()
        svc.set_root(background="#" + BACKGROUND, body=BLOCK)
        client = desktop.start_client()
        wid = x.wait_window(timeout=40)
        svc.wait_load("main", timeout=40)
        try:
            # Slow machines take a while for the first paint; an undrawn page
            # stays so, however long one waits.
            wait_until(lambda: window_colours(desktop, wid, POINTS) == [CONTENT, BACKGROUND],
                       timeout=8, interval=0.5, message="content drawn")
            seen.append((run, "drawn"))
        except TimeoutError:
            seen.append((run, window_colours(desktop, wid, POINTS)))
        x.close(wid)
        assert client.wait(15) == 0
    undrawn = [s for s in seen if s[1] != "drawn"]
    assert not undrawn, "starts whose page was not drawn (colours at %r): %r" % (POINTS, undrawn)
