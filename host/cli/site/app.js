// SPDX-License-Identifier: Apache-2.0
// The catalogue's script: the index page (table, sorting, filter, paging,
// full-text search) and the document pages (slide navigation, permanent
// links, marking a searched word). Every text from a document goes into
// the page as text (textContent), never as markup.
(function () {
  'use strict';

  // ---- words, split and folded exactly as the site writer does
  // (render_html.cpp: SplitWords, FoldCodePoint); change both together.
  var MAX_WORD_BYTES = 64;
  var NOT_WORDS = [[0x2000, 0x206F], [0x20A0, 0x20CF], [0x2190, 0x2BFF], [0x3000, 0x303F],
                   [0xE000, 0xF8FF], [0xFE30, 0xFE4F], [0xFF00, 0xFF0F], [0xFFF0, 0xFFFF]];

  function isWord(cp) {
    if (cp < 0x80) {
      return (cp >= 48 && cp <= 57) || (cp >= 65 && cp <= 90) || (cp >= 97 && cp <= 122);
    }
    if (cp < 0xC0) return cp === 0xAA || cp === 0xB5 || cp === 0xBA;
    if (cp === 0xD7 || cp === 0xF7) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // a lone surrogate: U+FFFD there
    for (var i = 0; i < NOT_WORDS.length; i++) {
      if (cp >= NOT_WORDS[i][0] && cp <= NOT_WORDS[i][1]) return false;
    }
    return true;
  }

  function fold(cp) {
    if (cp >= 65 && cp <= 90) return cp + 32;
    if (cp < 0xC0) return cp;
    if (cp <= 0xDE) return cp === 0xD7 ? cp : cp + 32;
    if (cp === 0x130) return 0x69;
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) {
      return (cp & 1) === 0 ? cp + 1 : cp;
    }
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
      return (cp & 1) === 1 ? cp + 1 : cp;
    }
    if (cp === 0x178) return 0xFF;
    if (cp >= 0x391 && cp <= 0x3A9 && cp !== 0x3A2) return cp + 32;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
    return cp;
  }

  function utf8Length(cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  }

  // The words of `text`: [{start, end, word}], start/end in UTF-16 units.
  function splitWords(text) {
    var out = [];
    var start = -1, word = '', bytes = 0;
    function end(at) {
      if (start >= 0 && bytes <= MAX_WORD_BYTES) out.push({start: start, end: at, word: word});
      start = -1;
      word = '';
      bytes = 0;
    }
    for (var i = 0; i < text.length;) {
      var cp = text.codePointAt(i);
      var size = cp > 0xFFFF ? 2 : 1;
      if (!isWord(cp)) {
        end(i);
      } else {
        if (start < 0) start = i;
        if (bytes <= MAX_WORD_BYTES) {
          var f = fold(cp);
          word += String.fromCodePoint(f);
          bytes += utf8Length(f);
        }
      }
      i += size;
    }
    end(text.length);
    return out;
  }

  function uniqueTerms(text) {
    var seen = {}, terms = [];
    splitWords(text).forEach(function (w) {
      if (!seen[w.word]) {
        seen[w.word] = true;
        terms.push(w.word);
      }
    });
    return terms;
  }

  // Code-point order (the order of the index), not UTF-16 order.
  function compareCodePoints(a, b) {
    var n = Math.min(a.length, b.length);
    for (var i = 0; i < n; i++) {
      var x = a.charCodeAt(i), y = b.charCodeAt(i);
      if (x !== y) {
        var xs = x >= 0xD800 && x <= 0xDFFF, ys = y >= 0xD800 && y <= 0xDFFF;
        if (xs !== ys && (xs ? y : x) >= 0xE000) return xs ? 1 : -1;
        return x - y;
      }
    }
    return a.length - b.length;
  }

  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }

  // ---- the index page

  var COL = {file: 0, href: 1, kind: 2, title: 3, author: 4, created: 5, modified: 6,
             slides: 7, words: 8, status: 9, error: 10};
  var SHOWN = [COL.file, COL.kind, COL.title, COL.author, COL.created, COL.modified,
               COL.slides, COL.words, COL.status];
  var NUMERIC = {7: true, 8: true};
  var PAGE_ROWS = 100;
  var SEARCH_INDEX = 'data/search.js';
  // Index words a search term may stand for (as a prefix) at most, and
  // hits listed at most: a one-letter search stays quick.
  var MAX_EXPANSION = 2000;
  var MAX_HITS_SHOWN = 200;

  function statusText(row) {
    return row[COL.status] === 'ok' ? 'converted' : 'failed: ' + row[COL.error];
  }

  function indexPage() {
    var rows = (window.SDD_CATALOG && window.SDD_CATALOG.rows) || [];
    var haystack = rows.map(function (r) {
      return SHOWN.map(function (c) {
        return c === COL.status ? statusText(r) : String(r[c]);
      }).join('\u0000').toLowerCase();
    });
    var collator = new Intl.Collator(undefined, {numeric: true, sensitivity: 'base'});
    var state = {col: -1, dir: 1, filter: '', page: 0, view: []};
    var tbody = document.querySelector('#docs tbody');
    var count = document.getElementById('count');
    var pageLabel = document.getElementById('page');
    var prev = document.getElementById('prev');
    var next = document.getElementById('next');

    function cell(row, c) {
      var td = el('td');
      if (c === COL.file && row[COL.href]) {
        var a = el('a', row[COL.file]);
        a.href = row[COL.href];
        td.appendChild(a);
      } else if (c === COL.status) {
        td.textContent = statusText(row);
        td.className = row[COL.status] === 'ok' ? 'ok' : 'bad';
      } else {
        td.textContent = String(row[c]);
      }
      if (NUMERIC[c]) td.className = 'num';
      return td;
    }

    function draw() {
      var pages = Math.max(1, Math.ceil(state.view.length / PAGE_ROWS));
      state.page = Math.min(state.page, pages - 1);
      var from = state.page * PAGE_ROWS;
      var to = Math.min(state.view.length, from + PAGE_ROWS);
      var frag = document.createDocumentFragment();
      for (var i = from; i < to; i++) {
        var row = rows[state.view[i]];
        var tr = el('tr');
        SHOWN.forEach(function (c) { tr.appendChild(cell(row, c)); });
        frag.appendChild(tr);
      }
      tbody.replaceChildren(frag);
      count.textContent = state.view.length === rows.length
          ? rows.length + ' documents'
          : state.view.length + ' of ' + rows.length + ' documents match';
      pageLabel.textContent = state.view.length
          ? 'Page ' + (state.page + 1) + ' of ' + pages + ' (rows ' + (from + 1) + '\u2013' + to + ')'
          : 'No rows';
      prev.disabled = state.page === 0;
      next.disabled = state.page >= pages - 1;
    }

    function refresh() {
      var f = state.filter;
      var view = [];
      for (var i = 0; i < rows.length; i++) {
        if (!f || haystack[i].indexOf(f) >= 0) view.push(i);
      }
      if (state.col >= 0) {
        var c = state.col, dir = state.dir;
        view.sort(function (a, b) {
          var x = rows[a][c], y = rows[b][c];
          var d = NUMERIC[c] ? x - y
                             : collator.compare(c === COL.status ? statusText(rows[a]) : x,
                                                c === COL.status ? statusText(rows[b]) : y);
          return d !== 0 ? d * dir : a - b;
        });
      }
      state.view = view;
      draw();
    }

    document.querySelectorAll('#docs thead button').forEach(function (b) {
      b.addEventListener('click', function () {
        var c = Number(b.dataset.col);
        state.dir = state.col === c ? -state.dir : 1;
        state.col = c;
        document.querySelectorAll('#docs thead th').forEach(function (th) {
          th.setAttribute('aria-sort', 'none');
        });
        b.parentNode.setAttribute('aria-sort', state.dir > 0 ? 'ascending' : 'descending');
        state.page = 0;
        refresh();
      });
    });
    document.getElementById('filter').addEventListener('input', function (e) {
      state.filter = e.target.value.trim().toLowerCase();
      state.page = 0;
      refresh();
    });
    prev.addEventListener('click', function () { state.page--; draw(); });
    next.addEventListener('click', function () { state.page++; draw(); });
    refresh();
    searchBox(rows);
  }

  // Postings of one word: "D:S,S;D:S" (base 36, D relative to the last group).
  function addPostings(p, into) {
    var row = 0;
    var groups = p.split(';');
    for (var g = 0; g < groups.length; g++) {
      var colon = groups[g].indexOf(':');
      row += parseInt(groups[g].slice(0, colon), 36);
      var slides = groups[g].slice(colon + 1).split(',');
      var set = into.get(row);
      if (!set) into.set(row, set = new Set());
      for (var s = 0; s < slides.length; s++) set.add(parseInt(slides[s], 36));
    }
  }

  function lowerBound(words, term) {
    var lo = 0, hi = words.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (compareCodePoints(words[mid], term) < 0) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // Slides holding every term (each as a word or the start of one):
  // {hits: [[row, slide]...], expanded: bool}.
  function search(index, terms) {
    var result = null, cut = false;
    terms.forEach(function (term) {
      var found = new Map();
      var i = lowerBound(index.words, term);
      for (var n = 0; i < index.words.length && index.words[i].startsWith(term); i++, n++) {
        if (n === MAX_EXPANSION) { cut = true; break; }
        addPostings(index.postings[i], found);
      }
      if (result === null) {
        result = found;
      } else {
        var both = new Map();
        result.forEach(function (slides, row) {
          var other = found.get(row);
          if (!other) return;
          var s = new Set();
          slides.forEach(function (x) { if (other.has(x)) s.add(x); });
          if (s.size) both.set(row, s);
        });
        result = both;
      }
    });
    var hits = [];
    (result || new Map()).forEach(function (slides, row) {
      Array.from(slides).sort(function (a, b) { return a - b; }).forEach(function (s) {
        hits.push([row, s]);
      });
    });
    hits.sort(function (a, b) { return a[0] - b[0] || a[1] - b[1]; });
    return {hits: hits, cut: cut};
  }

  function searchBox(rows) {
    var form = document.getElementById('search-form');
    var input = document.getElementById('q');
    var status = document.getElementById('search-status');
    var list = document.getElementById('hits');
    var index = null;
    var waiting = null;  // searches asked for while the index loads

    // The index is the site's largest file: it is loaded the first time the
    // search box is used, so that the table opens at once.
    function withIndex(then) {
      if (index || window.SDD_SEARCH) {
        index = window.SDD_SEARCH;
        then();
        return;
      }
      if (waiting) {
        waiting.push(then);
        return;
      }
      waiting = [then];
      status.textContent = 'Loading the search index\u2026';
      var script = document.createElement('script');
      script.src = SEARCH_INDEX;
      script.addEventListener('load', function () {
        index = window.SDD_SEARCH || null;
        var all = waiting;
        waiting = null;
        all.forEach(function (f) { f(); });
      });
      script.addEventListener('error', function () {
        waiting = null;
        status.textContent = 'The search index (' + SEARCH_INDEX + ') did not load.';
      });
      document.head.appendChild(script);
    }

    function run() {
      list.replaceChildren();
      if (!index) {
        status.textContent = 'The search index (' + SEARCH_INDEX + ') did not load.';
        return;
      }
      var query = input.value;
      var terms = uniqueTerms(query);
      if (!terms.length) {
        status.textContent = query.trim() ? 'No words to search for in that.' : '';
        return;
      }
      var t0 = performance.now();
      var r = search(index, terms);
      var ms = performance.now() - t0;
      var docs = new Set(r.hits.map(function (h) { return h[0]; })).size;
      status.textContent = '\u201c' + terms.join(' ') + '\u201d: ' +
          (r.hits.length === 1 ? '1 slide' : r.hits.length + ' slides') +
          ' in ' + (docs === 1 ? '1 document' : docs + ' documents') +
          (r.cut ? ' (a term matched too many words; make it longer)' : '') +
          (r.hits.length > MAX_HITS_SHOWN ? '; the first ' + MAX_HITS_SHOWN + ' shown' : '') +
          ' \u2014 ' + ms.toFixed(1) + ' ms';
      status.dataset.ms = ms.toFixed(3);
      var frag = document.createDocumentFragment();
      r.hits.slice(0, MAX_HITS_SHOWN).forEach(function (h) {
        var row = rows[h[0]];
        var li = el('li');
        var a = el('a', row[COL.title] || row[COL.file]);
        a.href = row[COL.href] + '#slide-' + h[1] + '&mark=' + encodeURIComponent(terms.join(' '));
        li.appendChild(a);
        li.appendChild(el('span', ' \u2014 ' + row[COL.file] + ', slide ' + h[1] + ': ', 'where'));
        terms.forEach(function (t, k) {
          if (k) li.appendChild(document.createTextNode(' '));
          li.appendChild(el('mark', t));
        });
        frag.appendChild(li);
      });
      list.appendChild(frag);
    }

    form.addEventListener('submit', function (e) {
      e.preventDefault();
      withIndex(run);
    });
    input.addEventListener('focus', function () { withIndex(function () {}); }, {once: true});
  }

  // ---- a document page

  function documentPage() {
    var slides = Array.prototype.slice.call(document.querySelectorAll('section.slide'));
    var thumbs = Array.prototype.slice.call(document.querySelectorAll('.thumbs a'));
    var current = -1;

    function parseHash() {
      var m = /^#slide-(\d+)(?:&mark=(.*))?$/.exec(location.hash);
      if (!m) return null;
      var mark = '';
      try { mark = m[2] ? decodeURIComponent(m[2]) : ''; } catch (e) { mark = ''; }
      return {index: Number(m[1]) - 1, mark: mark};
    }

    function show(i, how) {
      if (!slides.length) return;
      i = Math.max(0, Math.min(slides.length - 1, i));
      if (current >= 0) slides[current].classList.remove('current');
      slides[i].classList.add('current');
      thumbs.forEach(function (t, k) {
        if (k === i) t.setAttribute('aria-current', 'true'); else t.removeAttribute('aria-current');
      });
      current = i;
      if (how.hash) {
        try {
          history.replaceState(null, '', '#slide-' + (i + 1));
        } catch (e) {
          location.replace('#slide-' + (i + 1));
        }
      }
      if (how.scroll) {
        slides[i].scrollIntoView({block: 'start'});
        slides[i].focus({preventScroll: true});
        if (thumbs[i]) thumbs[i].scrollIntoView({block: 'nearest', inline: 'nearest'});
      }
    }

    // The slide the reader is on: the last one moved to, unless the page
    // was scrolled away from it.
    function here() {
      if (current >= 0) {
        var r = slides[current].getBoundingClientRect();
        if (r.bottom > 0 && r.top < window.innerHeight) return current;
      }
      for (var k = 0; k < slides.length; k++) {
        if (slides[k].getBoundingClientRect().bottom > 1) return k;
      }
      return slides.length - 1;
    }

    function markWords(slide, query) {
      var terms = uniqueTerms(query);
      if (!terms.length) return;
      function hit(w) {
        return terms.some(function (t) { return w.word.startsWith(t); });
      }
      var texts = [];
      var walker = document.createTreeWalker(slide.querySelector('.slide-text'),
                                             NodeFilter.SHOW_TEXT);
      for (var n = walker.nextNode(); n; n = walker.nextNode()) texts.push(n);
      texts.forEach(function (node) {
        var text = node.nodeValue;
        var found = splitWords(text).filter(hit);
        if (!found.length) return;
        var frag = document.createDocumentFragment();
        var at = 0;
        found.forEach(function (w) {
          frag.appendChild(document.createTextNode(text.slice(at, w.start)));
          frag.appendChild(el('mark', text.slice(w.start, w.end)));
          at = w.end;
        });
        frag.appendChild(document.createTextNode(text.slice(at)));
        node.parentNode.replaceChild(frag, node);
      });
      slide.querySelectorAll('svg tspan').forEach(function (t) {
        if (splitWords(t.textContent).some(hit)) t.classList.add('hit');
      });
    }

    document.addEventListener('keydown', function (e) {
      if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
      var t = e.target;
      if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return;
      var to;
      switch (e.key) {
        case 'ArrowRight': case 'PageDown': to = here() + 1; break;
        case 'ArrowLeft': case 'PageUp': to = here() - 1; break;
        case 'Home': to = 0; break;
        case 'End': to = slides.length - 1; break;
        default: return;
      }
      e.preventDefault();
      show(to, {hash: true, scroll: true});
    });
    window.addEventListener('hashchange', function () {
      var h = parseHash();
      if (h) show(h.index, {hash: false, scroll: true});
    });

    var h = parseHash();
    if (h) {
      if (h.mark && slides[h.index]) markWords(slides[h.index], h.mark);
      show(h.index, {hash: !!h.mark, scroll: true});
    } else {
      show(0, {hash: false, scroll: false});
    }
  }

  function start() {
    var page = document.body.dataset.page;
    if (page === 'index') indexPage();
    else if (page === 'document') documentPage();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
}());
