# SPDX-License-Identifier: Apache-2.0
"""`sddconv html` sites in Debian's Chromium: the index (rows, sorting,
filter, search), the document pages (slides, keys, links, print, narrow
windows) and what keeps a hostile document harmless."""
import base64
import io
import json
import os
import re
import subprocess
import time
from pathlib import Path

import pytest
from PIL import Image
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import chromium
from conftest import (DAMAGED, DECKS, HOSTILE, HOSTILE_FILE, SDDCONV, SLIDE3_WORD, TEN_THOUSAND,
                      made_word)

WAIT_SECONDS = 10


def wait_for(what, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what.__doc__ or what}")
        time.sleep(0.05)


def errors(driver):
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def no_dialog(driver):
    try:
        text = driver.switch_to.alert.text
    except NoAlertPresentException:
        return
    raise AssertionError(f"a dialog opened: {text!r}")


def open_page(driver, path, fragment=""):
    driver.get(Path(path).as_uri() + fragment)
    wait_for(lambda: driver.execute_script("return document.readyState") == "complete")


def table(driver):
    """The rows the index table shows, as lists of cell texts."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#docs tbody tr'), tr =>"
        " Array.from(tr.cells, td => td.textContent));")


def sort_by(driver, column):
    driver.find_element(By.XPATH, f"//table[@id='docs']//button[text()='{column}']").click()


def sections_of(path):
    out = subprocess.run([SDDCONV, "json", path], capture_output=True, check=True, timeout=60)
    return len(json.loads(out.stdout)["sections"])


def current_slide(driver):
    return driver.execute_script(
        "const s = document.querySelector('section.slide.current'); return s && s.id;")


def test_index_lists_every_document_and_the_failed_one_with_its_reason(made, driver):
    proc = made["proc"]
    assert proc.returncode == 1, "one input failed"
    assert DAMAGED.decode() in proc.stderr.decode(errors="replace")
    open_page(driver, made["site"] / "index.html")
    rows = table(driver)
    names = sorted(r[0] for r in rows)
    expected = sorted([n.decode("utf-8", errors="replace") for n in DECKS] + [DAMAGED.decode()])
    assert names == expected
    failed = [r for r in rows if r[0] == DAMAGED.decode()]
    assert failed[0][8].startswith("failed: ") and len(failed[0][8]) > len("failed: ")
    # the reason in the page itself too, for a reader without scripts
    listed = driver.find_element(By.CSS_SELECTOR, "#failed tbody").text
    assert DAMAGED.decode() in listed and failed[0][8][len("failed: "):] in listed
    ok = {r[0]: r for r in rows if r[8] == "converted"}
    assert ok["alpha.sdd"][2:4] == ["Alpha report", "Carol"]
    assert ok["alpha.sdd"][6] == "3"
    assert errors(driver) == []


@pytest.mark.parametrize("column,key", [
    ("File", lambda r: r[0].lower()),
    ("Title", lambda r: r[2].lower()),
    ("Author", lambda r: r[3].lower()),
    ("Slides", lambda r: int(r[6])),
])
def test_each_column_sorts_both_ways(made, driver, column, key):
    open_page(driver, made["site"] / "index.html")
    sort_by(driver, column)
    rows = table(driver)
    assert rows == sorted(rows, key=key)
    assert len({key(r) for r in rows}) > 2, "the collection tells the orders apart"
    sort_by(driver, column)
    assert table(driver) == sorted(rows, key=key, reverse=True)
    th = driver.find_element(By.XPATH, f"//table[@id='docs']//button[text()='{column}']/..")
    assert th.get_attribute("aria-sort") == "descending"


def test_filter_box_narrows_the_rows(made, driver):
    open_page(driver, made["site"] / "index.html")
    box = driver.find_element(By.ID, "filter")
    box.send_keys("ann")  # Beta's author, in no other row
    assert [r[0] for r in table(driver)] == ["beta.sdd"]
    box.clear()
    box.send_keys("FAILED")
    assert [r[0] for r in table(driver)] == [DAMAGED.decode()]
    box.send_keys(Keys.CONTROL, "a", Keys.DELETE)
    assert len(table(driver)) == len(DECKS) + 1
    assert errors(driver) == []


def test_a_long_table_comes_in_pages(many, driver):
    open_page(driver, many / "index.html")
    page = driver.find_element(By.ID, "page")
    prev, nxt = driver.find_element(By.ID, "prev"), driver.find_element(By.ID, "next")
    assert [r[0] for r in table(driver)] == [f"deck-{n:03d}.sdd" for n in range(100)]
    assert page.text == "Page 1 of 3 (rows 1\u2013100)" and not prev.is_enabled()
    nxt.click()
    nxt.click()
    assert [r[0] for r in table(driver)] == [f"deck-{n:03d}.sdd" for n in range(200, 250)]
    assert page.text == "Page 3 of 3 (rows 201\u2013250)" and not nxt.is_enabled()
    sort_by(driver, "File")
    sort_by(driver, "File")  # descending, from the first page again
    assert table(driver)[0][0] == "deck-249.sdd" and page.text.startswith("Page 1 of 3")
    driver.find_element(By.ID, "filter").send_keys("deck-03")
    assert [r[0] for r in table(driver)] == [f"deck-{n:03d}.sdd" for n in range(39, 29, -1)]
    assert page.text == "Page 1 of 1 (rows 1\u201310)"
    assert errors(driver) == []


def test_search_for_a_word_of_slide_3_leads_to_that_slide_with_the_word_marked(made, driver):
    open_page(driver, made["site"] / "index.html")
    box = driver.find_element(By.ID, "q")
    box.send_keys(SLIDE3_WORD.lower(), Keys.ENTER)
    hits = wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "#hits li.doc"))
    assert len(hits) == 1
    assert "alpha.sdd" in hits[0].text
    slides = hits[0].find_elements(By.CSS_SELECTOR, "li.slide")
    assert [s.text for s in slides] == [f"Slide 3: Travel A trip to {SLIDE3_WORD} in spring"]
    assert [m.text for m in slides[0].find_elements(By.TAG_NAME, "mark")] == [SLIDE3_WORD]
    slides[0].find_element(By.TAG_NAME, "a").click()
    wait_for(lambda: current_slide(driver) == "slide-3")
    assert driver.current_url.endswith("alpha.sdd/index.html#slide-3")
    marks = driver.find_elements(By.CSS_SELECTOR, "#slide-3 .slide-text mark")
    assert [m.text for m in marks] == [SLIDE3_WORD]
    assert driver.find_elements(By.CSS_SELECTOR, "#slide-1 mark, #slide-2 mark") == []
    top = driver.execute_script(
        "return document.getElementById('slide-3').getBoundingClientRect().top;")
    assert 0 <= top < driver.execute_script("return innerHeight;")
    # the slide's text is the page's own text: the browser's search finds it
    assert driver.execute_script(f"return window.find('{SLIDE3_WORD}');")
    assert errors(driver) == []


def test_a_prefix_finds_every_deck_that_has_a_word_starting_so(made, driver):
    open_page(driver, made["site"] / "index.html")
    driver.find_element(By.ID, "q").send_keys("co", Keys.ENTER)  # Costs, Coffee
    hits = wait_for(lambda: [h.text for h in driver.find_elements(By.CSS_SELECTOR, "#hits li.doc")])
    assert len(hits) == 2
    assert any("alpha.sdd" in h and "Slide 2: Budget Costs and income" in h for h in hits)
    assert any("Slide 1: Menu Coffee" in h and "caf" in h for h in hits)


def search_for(driver, site, query):
    """The hits of `query`: [(document line, [slide texts], [[marked words]])]."""
    open_page(driver, site / "index.html")
    driver.find_element(By.ID, "q").send_keys(query, Keys.ENTER)
    wait_for(lambda: driver.find_element(By.ID, "search-status").get_attribute("data-ms"))
    return driver.execute_script("""
        return Array.from(document.querySelectorAll('#hits li.doc'), d => [
          d.firstChild.textContent + d.querySelector('.where').textContent,
          Array.from(d.querySelectorAll('li.slide'), s => s.textContent),
          Array.from(d.querySelectorAll('li.slide'),
                     s => Array.from(s.querySelectorAll('mark'), m => m.textContent)),
          (d.querySelector('.copies') || {}).textContent || null]);""")


@pytest.mark.parametrize("query, marked", [
    ("marz", ["M\u00e4rz"]),
    ("M\u00c4RZ", ["M\u00e4rz"]),
    ("Ma\u0308rz", ["M\u00e4rz"]),
    ("strasse", ["Stra\u00dfe"]),
    ("creme brulee", ["CR\u00c8ME", "BR\u00dbL\u00c9E"]),
    ("menu", ["Men\u00fc"]),
])
def test_accents_and_case_fold_as_grep_fold_does_with_a_snippet(folded, driver, query, marked):
    hits = search_for(driver, folded, query)
    assert len(hits) == 1, hits
    _, slides, marks, _ = hits[0]
    assert len(slides) == 1 and marks[0] == marked
    assert errors(driver) == []


def test_identical_documents_are_one_hit_with_their_other_paths(folded, driver):
    hits = search_for(driver, folded, "marz")
    assert len(hits) == 1
    line, slides, _, copies = hits[0]
    assert "Termine" in line
    assert slides == ["Slide 1: Plan Im M\u00e4rz beginnt der Bau Ende offen"]
    assert copies is not None
    others = copies.split(": ", 1)[1].split(", ")
    assert len(others) == 2 and line.count("maerz") == 1
    assert {"copies/maerz-copy.sdd", "zz-again.sdd", "maerz.sdd"} == {
        *others, line.rsplit(" \u2014 ", 1)[1]}
    status = driver.find_element(By.ID, "search-status").text
    assert status.startswith("\u201cmarz\u201d: 1 slide in 1 document")
    # the hit opens its slide with the accented word marked
    driver.find_element(By.CSS_SELECTOR, "#hits li.slide a").click()
    wait_for(lambda: current_slide(driver) == "slide-1")
    marks = driver.find_elements(By.CSS_SELECTOR, "#slide-1 .slide-text mark")
    assert [m.text for m in marks] == ["M\u00e4rz"]


def test_a_one_word_query_over_ten_thousand_documents_is_under_100_ms(ten_thousand, driver):
    timings = []
    for query in ("common", made_word(4242 * 7 + 131 + 3 * 977), "common"):
        hits = search_for(driver, ten_thousand, query)
        timings.append(float(driver.find_element(By.ID, "search-status").get_attribute("data-ms")))
        if query == "common":
            # every tenth deck has it on slide 2: 1,000 slides, the first 200 shown
            status = driver.find_element(By.ID, "search-status").text
            assert "1000 slides in 1000 documents" in status
            assert len(hits) == 200 and all(len(h[1]) == 1 for h in hits)
            assert all(m == ["common"] for h in hits for m in h[2])
        else:
            having = [n for n in range(TEN_THOUSAND)
                      if any(made_word(n * 7 + s * 131 + k * 977) == query
                             for s in range(3) for k in range(36))]
            assert 4242 in having
            assert [h[0] for h in hits] == [f"Deck {n} \u2014 deck-{n:05d}.sdd" for n in having]
    assert sorted(timings)[1] < 100, timings
    assert errors(driver) == []


def test_hostile_texts_show_as_text_and_run_nothing(made, driver):
    open_page(driver, made["site"] / "index.html")
    no_dialog(driver)
    row = [r for r in table(driver) if r[0] == HOSTILE_FILE][0]
    assert row[2] == HOSTILE and row[3] == "<script>alert(2)</script>"
    assert driver.find_elements(By.CSS_SELECTOR,
                                "#docs tbody img, #docs tbody script, #docs tbody svg") == []
    driver.find_element(By.LINK_TEXT, HOSTILE_FILE).click()
    wait_for(lambda: current_slide(driver) == "slide-1")
    no_dialog(driver)
    assert driver.find_element(By.TAG_NAME, "h1").text == HOSTILE
    assert driver.title.startswith(HOSTILE)
    assert HOSTILE_FILE in driver.find_element(By.CSS_SELECTOR, "header .sub").text
    assert "<b>not bold</b> & <i>not italic</i>" in driver.find_element(By.ID, "slide-1").text
    assert driver.find_elements(By.CSS_SELECTOR, "main img, main b, main i, main script") == []
    # the pictures are the only svg elements: one per slide
    assert len(driver.find_elements(By.TAG_NAME, "svg")) == len(
        driver.find_elements(By.CSS_SELECTOR, "section.slide .picture svg")) == 2
    assert errors(driver) == []


def test_the_policy_blocks_inline_handlers_and_remote_loads(made, driver):
    open_page(driver, made["site"] / "alpha.sdd" / "index.html")
    result = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const blocked = [];
        document.addEventListener('securitypolicyviolation',
                                  e => blocked.push(e.violatedDirective));
        const img = document.createElement('img');
        img.setAttribute('onerror', 'window.handlerRan = true');
        img.src = 'no-such-picture.png';
        document.body.appendChild(img);
        const s = document.createElement('script');
        s.src = 'https://example.invalid/x.js';
        document.body.appendChild(s);
        const font = new FontFace('x', 'url(https://example.invalid/x.woff)');
        font.load().catch(() => {});
        setTimeout(() => done({ran: !!window.handlerRan, blocked: blocked}), 1000);
    """)
    assert result["ran"] is False
    blocked = " ".join(result["blocked"])
    assert "script-src" in blocked and "font-src" in blocked
    driver.get_log("browser")  # the violations above are logged as errors


def test_document_page_has_one_slide_per_section_and_the_keys_move(made, driver):
    alpha = made["inputs"] / "alpha.sdd"
    open_page(driver, made["site"] / "alpha.sdd" / "index.html")
    slides = driver.find_elements(By.CSS_SELECTOR, "section.slide")
    assert len(slides) == sections_of(alpha) == 3
    assert len(driver.find_elements(By.CSS_SELECTOR, "section.slide .picture svg")) == 3
    assert len(driver.find_elements(By.CSS_SELECTOR, ".thumbs img")) == 3
    assert current_slide(driver) == "slide-1"
    body = driver.find_element(By.TAG_NAME, "body")
    for key, expected in [(Keys.ARROW_RIGHT, 2), (Keys.ARROW_RIGHT, 3), (Keys.ARROW_RIGHT, 3),
                          (Keys.ARROW_LEFT, 2), (Keys.HOME, 1), (Keys.END, 3),
                          (Keys.ARROW_LEFT, 2), (Keys.PAGE_UP, 1), (Keys.PAGE_DOWN, 2)]:
        body.send_keys(key)
        wait_for(lambda: current_slide(driver) == f"slide-{expected}")
        assert driver.current_url.endswith(f"#slide-{expected}")
    # the metadata and versions tables
    about = driver.find_element(By.CSS_SELECTOR, "section.about").text
    assert "Alpha report" in about and "First draft" in about and "1999-03-14" in about
    assert errors(driver) == []


@pytest.mark.parametrize("kind", ["svg", "png"])
def test_the_strips_pictures_load(made, pictured, driver, kind):
    site = made["site"] if kind == "svg" else pictured
    open_page(driver, site / "caf\ufffd.sdd" / "index.html")
    thumbs = driver.find_elements(By.CSS_SELECTOR, ".thumbs img")
    assert len(thumbs) == 4
    for k, img in enumerate(thumbs, 1):
        # lazy pictures load once they are in view
        driver.execute_script("arguments[0].scrollIntoView({inline: 'center'});", img)
        wait_for(lambda: driver.execute_script(
            "return arguments[0].complete && arguments[0].naturalWidth > 0;", img))
        assert img.get_attribute("currentSrc").endswith(f"/slide-{k}.{kind}")
    if kind == "png":
        # drawn at twice the strip's width, the page's shape kept
        assert driver.execute_script(
            "return [arguments[0].naturalWidth, arguments[0].naturalHeight];", thumbs[0]) == [
                240, 180]
    assert errors(driver) == []


def test_the_pdf_links_open_the_documents_pdf(made, pictured, driver):
    open_page(driver, made["site"] / "alpha.sdd" / "index.html")
    assert driver.find_elements(By.CSS_SELECTOR, "a.pdf") == [], "built without --pdf"
    open_page(driver, pictured / "index.html")
    wait_for(lambda: table(driver))
    row = driver.find_element(By.XPATH, "//table[@id='docs']//tr[td/a[text()='alpha.sdd']]")
    listed = row.find_element(By.CSS_SELECTOR, "a.pdf").get_attribute("href")
    assert listed == (pictured / "alpha.sdd" / "document.pdf").as_uri()
    open_page(driver, pictured / "alpha.sdd" / "index.html")
    link = driver.find_element(By.CSS_SELECTOR, "header a.pdf")
    assert link.get_attribute("href") == listed
    link.click()
    wait_for(lambda: driver.execute_script("return document.contentType") == "application/pdf")
    assert driver.current_url == listed
    # a real PDF, a page per slide
    info = subprocess.run(["pdfinfo", pictured / "alpha.sdd" / "document.pdf"],
                          capture_output=True, check=True, timeout=60, text=True).stdout
    assert re.search(r"^Pages:\s+3$", info, re.M), info


def test_a_documents_pictures_show_in_its_page_and_strip(with_pictures, driver):
    open_page(driver, with_pictures["site"] / "pictures.sdd" / "index.html")
    # each slide's picture carries its image as data, which the policy lets
    # through: the PNG's 81 bytes and the GIF's 63
    found = driver.execute_script("""
        return Array.from(document.querySelectorAll('section.slide'), s =>
            Array.from(s.querySelectorAll('.picture svg image'), i => {
                const href = i.getAttribute('href') || i.getAttribute('xlink:href') || '';
                const comma = href.indexOf(',');
                return [href.slice(0, comma), atob(href.slice(comma + 1)).length,
                        i.getBBox().width > 0];
            }));""")
    assert found == [[["data:image/png;base64", 81, True]],
                     [["data:image/gif;base64", 63, True]]], found
    for img in driver.find_elements(By.CSS_SELECTOR, ".thumbs img"):
        driver.execute_script("arguments[0].scrollIntoView({inline: 'center'});", img)
        wait_for(lambda: driver.execute_script(
            "return arguments[0].complete && arguments[0].naturalWidth > 0;", img))
        assert img.get_attribute("currentSrc").endswith("." + with_pictures["thumbnails"])
    assert errors(driver) == []


@pytest.mark.parametrize("page", ["index.html", "alpha.sdd/index.html"])
def test_markup_a_screen_reader_can_follow(made, driver, page):
    open_page(driver, made["site"] / page)
    found = driver.execute_script("""
        const all = s => Array.from(document.querySelectorAll(s));
        return {
          h1: all('h1').length,
          // a heading level never skips one on the way down
          skips: all('h1, h2, h3, h4').map(h => Number(h.tagName[1]))
                   .filter((l, i, a) => i > 0 && l > a[i - 1] + 1).length,
          main: all('main').length,
          tablesWithoutCaption: all('table').filter(t => !t.caption).length,
          headersWithoutScope: all('th').filter(th => !th.getAttribute('scope')).length,
          unnamedPictures: all('svg').filter(s => s.getAttribute('role') !== 'img' ||
                                                  !s.getAttribute('aria-label')).length,
          unlabelledInputs: all('input').filter(i => !i.labels.length).length,
          lang: document.documentElement.lang,
        };""")
    assert found == {"h1": 1, "skips": 0, "main": 1, "tablesWithoutCaption": 0,
                     "headersWithoutScope": 0, "unnamedPictures": 0, "unlabelledInputs": 0,
                     "lang": "en"}


def test_a_permanent_link_opens_its_slide(made, driver):
    open_page(driver, made["site"] / "alpha.sdd" / "index.html", "#slide-2")
    wait_for(lambda: current_slide(driver) == "slide-2")
    top = driver.execute_script(
        "return document.getElementById('slide-2').getBoundingClientRect().top;")
    assert 0 <= top < 300
    driver.find_element(By.CSS_SELECTOR, ".thumbs a[data-slide='3']").click()
    wait_for(lambda: current_slide(driver) == "slide-3")


def test_a_name_that_is_not_utf8_shows_with_a_replacement_and_its_link_works(made, driver):
    open_page(driver, made["site"] / "index.html")
    shown = "caf\ufffd.sdd"
    assert shown in [r[0] for r in table(driver)]
    driver.find_element(By.LINK_TEXT, shown).click()
    wait_for(lambda: current_slide(driver) == "slide-1")
    assert driver.find_element(By.TAG_NAME, "h1").text == "Menu"
    assert len(driver.find_elements(By.CSS_SELECTOR, "section.slide")) == 4
    assert errors(driver) == []


def test_print_gives_one_slide_per_page_without_the_screen_parts(made, driver):
    open_page(driver, made["site"] / "alpha.sdd" / "index.html")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    try:
        styles = driver.execute_script("""
            return {breaks: Array.from(document.querySelectorAll('section.slide'),
                                       s => getComputedStyle(s).breakAfter),
                    thumbs: getComputedStyle(document.querySelector('.thumbs')).display};""")
    finally:
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    assert styles == {"breaks": ["page"] * 3, "thumbs": "none"}
    # printed: a sheet per slide, then the metadata on its own
    pdf = base64.b64decode(driver.execute_cdp_cmd("Page.printToPDF", {})["data"])
    assert len(re.findall(rb"/Type\s*/Page[^s]", pdf)) == 3 + 1


@pytest.mark.parametrize("page", ["index.html", "alpha.sdd/index.html"])
def test_a_narrow_window_needs_no_sideways_scrolling(made, driver, page):
    driver.set_window_size(360, 800)
    open_page(driver, made["site"] / page)
    width = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth];")
    assert width[0] <= width[1]
    if page != "index.html":
        # the text goes below its picture
        picture, text = driver.execute_script("""
            const s = document.getElementById('slide-1');
            return [s.querySelector('.picture').getBoundingClientRect().bottom,
                    s.querySelector('.slide-text').getBoundingClientRect().top];""")
        assert text >= picture


def test_every_corpus_document_shows_its_slides_and_a_first_slide_that_is_not_blank(
        corpus_site, driver, artefacts):
    corpus = Path(os.environ["SDD_CORPUS_DIR"])
    inputs = sorted(p for p in corpus.iterdir() if p.suffix in (".sdd", ".sda"))
    assert inputs
    driver.set_window_size(1280, 1600)  # a whole slide in view for its screenshot
    for doc in inputs:
        open_page(driver, corpus_site / doc.name / "index.html")
        slides = driver.find_elements(By.CSS_SELECTOR, "section.slide")
        assert len(slides) == sections_of(str(doc)), doc.name
        picture = slides[0].find_element(By.CSS_SELECTOR, ".picture svg")
        driver.execute_script("arguments[0].scrollIntoView({block: 'end'});", picture)
        png = picture.screenshot_as_png
        Path(artefacts, doc.name + "-slide-1.png").write_bytes(png)
        image = Image.open(io.BytesIO(png)).convert("RGB")
        page = driver.execute_script(
            "return getComputedStyle(document.body).backgroundColor;")
        r, g, b = (int(v) for v in page[page.index("(") + 1:page.index(")")].split(",")[:3])
        colours = image.getcolors(maxcolors=1 << 24)
        background = max(colours)[1]  # the slide's own paper
        drawn = sum(n for n, c in colours if c not in (background, (r, g, b)))
        assert drawn > 50, f"{doc.name}: first slide looks blank"
        assert errors(driver) == [], doc.name


def descendants(pid):
    """Live (not zombie) processes below `pid`."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat", "rb") as f:
                    fields = f.read().rsplit(b")", 1)[1].split()
            except OSError:
                continue
            if fields[0] != b"Z":
                children.setdefault(int(fields[1]), []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def alive(pid):
    try:
        stat = Path(f"/proc/{pid}/stat").read_bytes()
    except OSError:
        return False
    return stat.rsplit(b")", 1)[1].split()[0] != b"Z"


def test_the_browser_reaches_no_network_and_leaves_no_process_behind():
    with chromium() as driver:
        driver.get("about:blank")
        result = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('http://example.com/').then(() => done('reached'), e => done('failed'));""")
        assert result == "failed"
        started = descendants(driver.service.process.pid)
        assert any(b"chrom" in Path(f"/proc/{p}/comm").read_bytes() for p in started)
    assert [p for p in started if alive(p)] == []
