#!/usr/bin/env python3
"""Renders every page of a web album folder in headless Chromium and checks what a visitor sees.

    render_album.py [--size WIDTHxHEIGHT] [--captions] <album folder> ...

Each page of each folder is loaded in one browser (driven over its DevTools pipe) at the window size, 1024 x 768
by default (with --captions only the pages that show captions: an album of thumbnail pages shows them there, not on
its picture pages), and must:
- be laid out in standards mode, without frames;
- show every picture of "Images/" it holds as a picture element (a picture page exactly one), wholly inside the window and at
  least 60 % of the area it has at its own size (or shrunk to fit the window when larger);
- show every thumbnail at the size its element gives it;
- keep every caption and title readable: the text's colour against the median colour of the
  screenshot under each of its lines, at least 4.5 : 1 (the web's accessibility guidelines for body text);
- cut no picture and no text: each lies wholly inside every element around it that clips what overflows it
  (a panel, a caption's box; a text may scroll up and down into sight in a panel that scrolls, never sideways),
  and each picture stands on the backdrop picture of the panel that has one, not on the
  bare page colour beyond that picture's edge;
- hide no caption under another picture or caption: a caption's text meets no thumbnail but its own picture's (the
  one its text names) and no other caption's text.
Prints one JSON object with, per folder name and page, the labels a visitor reads (picture alt texts, headings,
captions) and the measurements; failures go to stderr and make the exit status 1.
"""
import base64
import fcntl
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def browser():
    # Debian's start script does not hand descriptors 3 and 4 on: the program itself, where it is.
    if os.access("/usr/lib/chromium/chromium", os.X_OK):
        return "/usr/lib/chromium/chromium"
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Pipe:
    """The DevTools protocol over --remote-debugging-pipe: JSON messages ended by a zero byte."""

    def __init__(self, executable, width, height, profile):
        child_in, self.to_browser = os.pipe()
        self.from_browser, child_out = os.pipe()
        # The child's ends above 9, clear of the 3 and 4 they are moved to.
        high_in, high_out = fcntl.fcntl(child_in, fcntl.F_DUPFD, 10), fcntl.fcntl(child_out, fcntl.F_DUPFD, 10)
        os.close(child_in)
        os.close(child_out)
        arguments = [executable, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--mute-audio",
                     "--remote-debugging-pipe", "--allow-file-access-from-files", "--no-first-run",
                     "--window-size=%d,%d" % (width, height), "--user-data-dir=" + profile, "about:blank"]
        # The browser reads the protocol from descriptor 3 and answers on 4: the shell puts them there.
        self.process = subprocess.Popen(
            ["/bin/bash", "-c", 'exec "$@" 3<&%d 4>&%d %d<&- %d>&-' % (high_in, high_out, high_in, high_out), "bash"] + arguments,
            pass_fds=(high_in, high_out), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=None if os.environ.get("RENDER_DEBUG") else subprocess.DEVNULL)
        os.close(high_in)
        os.close(high_out)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def wait_event(self, method, session):
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    del self.events[i]
                    return event
            self.events.append(self.read())

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def decode_png(data):
    """RGB(A) 8-bit non-interlaced PNG (what the browser's screenshots are): (width, height, rows)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG form"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i * channels:i * channels + 3]) for i in range(width)])
        previous = line
    return width, height, rows


def luminance(rgb):
    def channel(v):
        c = v / 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    return 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2])


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


MEASURE = r"""
(async () => {
  await Promise.all(Array.from(document.images).map(i => i.decode().catch(() => null)));
  const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
  // The box of the element's text alone (a strip's label sits under its thumbnail).
  const textBox = e => {
    const walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    let l = Infinity, t = Infinity, r = -Infinity, b = -Infinity;
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (!n.textContent.trim()) continue;
      const range = document.createRange(); range.selectNodeContents(n);
      for (const q of range.getClientRects()) { l = Math.min(l, q.left); t = Math.min(t, q.top); r = Math.max(r, q.right); b = Math.max(b, q.bottom); }
    }
    return r > l ? [l, t, r - l, b - t] : [0, 0, 0, 0];
  };
  // The boxes of the element's text line by line: each line is read over what lies behind it.
  const textLines = e => {
    const walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    const lines = [];
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (!n.textContent.trim()) continue;
      const range = document.createRange(); range.selectNodeContents(n);
      for (const q of range.getClientRects()) if (q.width > 0 && q.height > 0) lines.push([q.left, q.top, q.width, q.height]);
    }
    return lines;
  };
  // The first element around e (e included) that clips what overflows it and that the box b leaves.
  // Texts scroll up and down into sight in a panel that scrolls, but no line runs past its sides; a
  // picture has to fit there wholly.
  const clipper = (e, b) => {
    for (let a = e; a && a !== document.documentElement; a = a.parentElement) {
      const s = getComputedStyle(a);
      const scrolls = v => v === 'auto' || v === 'scroll';
      if (e.tagName !== 'IMG' && (scrolls(s.overflowX) || scrolls(s.overflowY))) {
        const r = a.getBoundingClientRect();
        if (b[0] < r.left - 0.5 || b[0] + b[2] > r.right + 0.5)
          return (a.tagName + '.' + a.className).toLowerCase() + ' sideways ' + JSON.stringify([r.left, r.top, r.width, r.height]);
        break;
      }
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const r = a.getBoundingClientRect();
      if (b[0] < r.left - 0.5 || b[1] < r.top - 0.5 || b[0] + b[2] > r.right + 0.5 || b[1] + b[3] > r.bottom + 0.5)
        return (a.tagName + '.' + a.className).toLowerCase() + ' ' + JSON.stringify([r.left, r.top, r.width, r.height]);
    }
    return '';
  };
  // The part of the box b that shows inside the nearest element around e (e included) that scrolls:
  // text scrolled out of sight is read once scrolled in, over what lies behind it there.
  const seen = (e, b) => {
    for (let a = e; a && a !== document.documentElement && a !== document.body; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (!['auto', 'scroll'].includes(s.overflowY) && !['auto', 'scroll'].includes(s.overflowX)) continue;
      const r = a.getBoundingClientRect();
      const l = Math.max(b[0], r.left), t = Math.max(b[1], r.top), rr = Math.min(b[0] + b[2], r.right), bb = Math.min(b[1] + b[3], r.bottom);
      return rr > l && bb > t ? [l, t, rr - l, bb - t] : [0, 0, 0, 0];
    }
    return b;
  };
  // The box of the nearest element around e that paints a picture behind it.
  const backdrop = e => {
    for (let a = e.parentElement; a && a !== document.documentElement; a = a.parentElement)
      if (getComputedStyle(a).backgroundImage !== 'none') return box(a);
    return null;
  };
  const out = {page: getComputedStyle(document.body).backgroundColor, mode: document.compatMode, frames: document.querySelectorAll('frame,frameset,iframe').length,
               view: [window.innerWidth, window.innerHeight], photos: [], thumbs: [], texts: []};
  for (const img of document.images) {
    const src = img.getAttribute('src') || '';
    if (src.startsWith('Images/'))
      out.photos.push({src, alt: img.alt, natural: [img.naturalWidth, img.naturalHeight], box: box(img), cut: clipper(img, box(img)),
                       backdrop: backdrop(img)});
    else if (src.startsWith('thumbnails/'))
      out.thumbs.push({src, alt: img.alt, natural: [img.naturalWidth, img.naturalHeight], box: box(img),
                       given: [img.width, img.height]});
  }
  for (const e of document.querySelectorAll('h1, .imgdesc, .stripdesc')) {
    const text = e.innerText.trim();
    if (!text) continue;
    const b = textBox(e);
    out.texts.push({kind: e.tagName === 'H1' ? 'h1' : e.className, text, colour: getComputedStyle(e).color, box: b, cut: clipper(e, b),
                    seen: seen(e, b), lines: textLines(e)});
  }
  return JSON.stringify(out);
})()
"""


def parse_colour(text):
    numbers = text[text.index("(") + 1:text.index(")")].split(",")
    return tuple(int(float(n)) for n in numbers[:3])


def check_page(pipe, session, path, name, failures, strip_read):
    pipe.send("Page.navigate", {"url": "file://" + path}, session)
    pipe.wait_event("Page.loadEventFired", session)
    result = pipe.send("Runtime.evaluate", {"expression": MEASURE, "awaitPromise": True, "returnByValue": True}, session)
    page = json.loads(result["result"]["value"])
    vw, vh = page["view"]
    if page["mode"] != "CSS1Compat":
        failures.append("%s: laid out in %s, not standards mode" % (name, page["mode"]))
    if page["frames"]:
        failures.append("%s: %d frames" % (name, page["frames"]))
    base = os.path.basename(name)
    if (base.startswith("image") or base == "index.html") and len(page["photos"]) != 1:
        failures.append("%s: %d pictures shown as pictures, not 1" % (name, len(page["photos"])))
    for photo in page["photos"]:
        nw, nh = photo["natural"]
        x, y, w, h = photo["box"]
        if nw == 0:
            failures.append("%s: %s did not load" % (name, photo["src"]))
            continue
        fit = min(1.0, vw / nw, vh / nh)
        if w * h < 0.6 * nw * nh * fit * fit:
            failures.append("%s: %s shown %dx%d of %dx%d" % (name, photo["src"], w, h, nw, nh))
        if x < -0.5 or y < -0.5 or x + w > vw + 0.5 or y + h > vh + 0.5:
            failures.append("%s: %s not wholly in the window (%d,%d %dx%d)" % (name, photo["src"], x, y, w, h))
        if photo["backdrop"]:
            # Just beside the picture's lower corners, inside its panel: the backdrop, not the page colour.
            page_colour = parse_colour(page["page"])
            bx, by, bw, bh = photo["backdrop"]
            for px in (x - 5, x + w + 2):
                py = y + h - 4
                if not (bx <= px and px + 3 <= bx + bw and by <= py and py + 3 <= by + bh and 0 <= px and px + 3 <= vw and py + 3 <= vh):
                    continue
                shot = pipe.send("Page.captureScreenshot", {"format": "png", "clip": {"x": px, "y": py, "width": 3, "height": 3,
                                                                                      "scale": 1}}, session)
                _, _, rows = decode_png(base64.b64decode(shot["data"]))
                if all(max(abs(p[c] - page_colour[c]) for c in range(3)) <= 2 for row in rows for p in row):
                    failures.append("%s: %s (%d,%d %dx%d) runs past its backdrop onto the page colour at %d,%d" %
                                    (name, photo["src"], x, y, w, h, px, py))
        if photo["cut"]:
            failures.append("%s: %s (%d,%d %dx%d) cut by %s" % (name, photo["src"], x, y, w, h, photo["cut"]))
    for thumb in page["thumbs"]:
        if thumb["natural"][0] == 0 or round(thumb["box"][2]) != thumb["given"][0] or round(thumb["box"][3]) != thumb["given"][1]:
            failures.append("%s: thumbnail %s drawn %s" % (name, thumb["src"], thumb["box"]))
    for text in page["texts"]:
        x, y, w, h = text["box"]
        if text["cut"]:
            failures.append("%s: %s %r (%d,%d %dx%d) cut by %s" % (name, text["kind"], text["text"], x, y, w, h, text["cut"]))
        # A strip album's strip is the same on each of its pages: its texts are read once.
        key = (text["kind"], text["text"], tuple(round(v) for v in text["box"]), text["colour"])
        if text["kind"] == "stripdesc" and key in strip_read:
            text["contrast"] = strip_read[key]
            continue
        sx, sy, sw, sh = text["seen"]
        left, top = max(0, int(sx)), max(0, int(sy))
        right, bottom = min(vw, int(sx + sw + 0.999)), min(vh, int(sy + sh + 0.999))
        if right <= left or bottom <= top:
            text["contrast"] = None
            continue
        # Only the text's box is taken from the screen: the rest of the page does not matter here. Each
        # line is read over the median colour of its own box (a short last line of a centred caption
        # leaves the page bare beside it, which no letter lies on).
        shot = pipe.send("Page.captureScreenshot", {"format": "png", "clip": {"x": left, "y": top, "width": right - left,
                                                                              "height": bottom - top, "scale": 1}}, session)
        _, _, rows = decode_png(base64.b64decode(shot["data"]))
        colour = parse_colour(text["colour"])
        worst = None
        for lx, ly, lw, lh in text["lines"] or [text["box"]]:
            x0, y0 = max(left, int(lx)) - left, max(top, int(ly)) - top
            x1, y1 = min(right, int(lx + lw + 0.999)) - left, min(bottom, int(ly + lh + 0.999)) - top
            pixels = [p for row in rows[y0:y1] for p in row[x0:x1]]
            if not pixels:
                continue
            backdrop = tuple(sorted(p[c] for p in pixels)[len(pixels) // 2] for c in range(3))
            ratio = contrast(colour, backdrop)
            if worst is None or ratio < worst[0]:
                worst = (ratio, backdrop)
        if worst is None:
            text["contrast"] = None
            continue
        text["contrast"] = round(worst[0], 2)
        if text["kind"] == "stripdesc":
            strip_read[key] = text["contrast"]
        if text["contrast"] < 4.5:
            failures.append("%s: %s %r in %s over %s: contrast %.2f" % (name, text["kind"], text["text"], colour, worst[1],
                                                                         text["contrast"]))
    overlap_failures(page, name, failures)
    return page


def overlap_failures(page, name, failures):
    def meets(a, b):
        # More than a pixel each way: neighbours that touch do not count.
        return min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0]) > 1 and min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1]) > 1

    def plain(text):
        return " ".join(text.split())

    captions = [t for t in page["texts"] if t["kind"] == "imgdesc" and t["box"][2] > 0]
    for i, caption in enumerate(captions):
        line = plain(caption["text"])
        for thumb in page["thumbs"]:
            if meets(caption["box"], thumb["box"]) and line not in plain(thumb["alt"]):
                failures.append("%s: caption %r %s lies over the thumbnail %s %s" % (name, caption["text"][:40], caption["box"],
                                                                                     thumb["src"], thumb["box"]))
        for other in captions[i + 1:]:
            if meets(caption["box"], other["box"]):
                failures.append("%s: caption %r %s and caption %r %s overlap" % (name, caption["text"][:40], caption["box"],
                                                                                  other["text"][:40], other["box"]))


def main(arguments):
    width, height = 1024, 768
    if len(arguments) >= 2 and arguments[0] == "--size":
        width, height = (int(v) for v in arguments[1].split("x"))
        arguments = arguments[2:]
    captions = bool(arguments) and arguments[0] == "--captions"
    if captions:
        arguments = arguments[1:]
    executable = browser()
    if not executable:
        print("no Chromium to render with", file=sys.stderr)
        return 2
    failures = []
    out = {}
    with tempfile.TemporaryDirectory() as profile:
        pipe = Pipe(executable, width, height, profile)
        try:
            target = pipe.send("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = pipe.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            pipe.send("Page.enable", {}, session)
            pipe.send("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, session)
            for folder in arguments:
                album = os.path.basename(os.path.normpath(folder))
                out[album] = {}
                names = sorted(f for f in os.listdir(folder) if f.endswith(".html"))
                if captions and "base0.html" in names:
                    names = [n for n in names if n.startswith("base")]
                strip_read = {}
                for name in names:
                    out[album][name] = check_page(pipe, session, os.path.abspath(os.path.join(folder, name)),
                                                  album + "/" + name, failures, strip_read)
        finally:
            pipe.close()
    print(json.dumps(out, ensure_ascii=False))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
