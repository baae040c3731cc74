// SPDX-License-Identifier: Apache-2.0
// The catalogue's script: the index page (table, sorting, filter, paging,
// full-text search) and the document pages (slide navigation, permanent
// links, marking a searched word). Every text from a document goes into
// the page as text (textContent), never as markup.
(function () {
  'use strict';

  // ---- words, split and folded exactly as the site writer does
  // (site.cpp: SplitWords, and sddconv/fold.h); change both together.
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

  // Folding as sddconv/fold.h does (grep --fold): each code point in
  // compatibility decomposition, case folded, marks removed. A script has
  // no case folding, only lower case; FOLD holds the code points where the
  // two differ, with the folded form (fold.cpp: FoldExceptions, which a test
  // holds this table to).
  var FOLD = {
    // fold-table-begin
    '\u00df': 'ss', '\u03c2': '\u03c3', '\u03f2': '\u03c3', '\u13a0': '\u13a0', '\u13a1': '\u13a1', '\u13a2': '\u13a2',
    '\u13a3': '\u13a3', '\u13a4': '\u13a4', '\u13a5': '\u13a5', '\u13a6': '\u13a6', '\u13a7': '\u13a7', '\u13a8': '\u13a8',
    '\u13a9': '\u13a9', '\u13aa': '\u13aa', '\u13ab': '\u13ab', '\u13ac': '\u13ac', '\u13ad': '\u13ad', '\u13ae': '\u13ae',
    '\u13af': '\u13af', '\u13b0': '\u13b0', '\u13b1': '\u13b1', '\u13b2': '\u13b2', '\u13b3': '\u13b3', '\u13b4': '\u13b4',
    '\u13b5': '\u13b5', '\u13b6': '\u13b6', '\u13b7': '\u13b7', '\u13b8': '\u13b8', '\u13b9': '\u13b9', '\u13ba': '\u13ba',
    '\u13bb': '\u13bb', '\u13bc': '\u13bc', '\u13bd': '\u13bd', '\u13be': '\u13be', '\u13bf': '\u13bf', '\u13c0': '\u13c0',
    '\u13c1': '\u13c1', '\u13c2': '\u13c2', '\u13c3': '\u13c3', '\u13c4': '\u13c4', '\u13c5': '\u13c5', '\u13c6': '\u13c6',
    '\u13c7': '\u13c7', '\u13c8': '\u13c8', '\u13c9': '\u13c9', '\u13ca': '\u13ca', '\u13cb': '\u13cb', '\u13cc': '\u13cc',
    '\u13cd': '\u13cd', '\u13ce': '\u13ce', '\u13cf': '\u13cf', '\u13d0': '\u13d0', '\u13d1': '\u13d1', '\u13d2': '\u13d2',
    '\u13d3': '\u13d3', '\u13d4': '\u13d4', '\u13d5': '\u13d5', '\u13d6': '\u13d6', '\u13d7': '\u13d7', '\u13d8': '\u13d8',
    '\u13d9': '\u13d9', '\u13da': '\u13da', '\u13db': '\u13db', '\u13dc': '\u13dc', '\u13dd': '\u13dd', '\u13de': '\u13de',
    '\u13df': '\u13df', '\u13e0': '\u13e0', '\u13e1': '\u13e1', '\u13e2': '\u13e2', '\u13e3': '\u13e3', '\u13e4': '\u13e4',
    '\u13e5': '\u13e5', '\u13e6': '\u13e6', '\u13e7': '\u13e7', '\u13e8': '\u13e8', '\u13e9': '\u13e9', '\u13ea': '\u13ea',
    '\u13eb': '\u13eb', '\u13ec': '\u13ec', '\u13ed': '\u13ed', '\u13ee': '\u13ee', '\u13ef': '\u13ef', '\u13f0': '\u13f0',
    '\u13f1': '\u13f1', '\u13f2': '\u13f2', '\u13f3': '\u13f3', '\u13f4': '\u13f4', '\u13f5': '\u13f5', '\u13f8': '\u13f0',
    '\u13f9': '\u13f1', '\u13fa': '\u13f2', '\u13fb': '\u13f3', '\u13fc': '\u13f4', '\u13fd': '\u13f5', '\u1c80': '\u0432',
    '\u1c81': '\u0434', '\u1c82': '\u043e', '\u1c83': '\u0441', '\u1c84': '\u0442', '\u1c85': '\u0442', '\u1c86': '\u044a',
    '\u1c87': '\u0463', '\u1c88': '\ua64b', '\u1e9e': 'ss', '\u1f80': '\u03b1\u03b9', '\u1f81': '\u03b1\u03b9', '\u1f82': '\u03b1\u03b9',
    '\u1f83': '\u03b1\u03b9', '\u1f84': '\u03b1\u03b9', '\u1f85': '\u03b1\u03b9', '\u1f86': '\u03b1\u03b9', '\u1f87': '\u03b1\u03b9', '\u1f88': '\u03b1\u03b9',
    '\u1f89': '\u03b1\u03b9', '\u1f8a': '\u03b1\u03b9', '\u1f8b': '\u03b1\u03b9', '\u1f8c': '\u03b1\u03b9', '\u1f8d': '\u03b1\u03b9', '\u1f8e': '\u03b1\u03b9',
    '\u1f8f': '\u03b1\u03b9', '\u1f90': '\u03b7\u03b9', '\u1f91': '\u03b7\u03b9', '\u1f92': '\u03b7\u03b9', '\u1f93': '\u03b7\u03b9', '\u1f94': '\u03b7\u03b9',
    '\u1f95': '\u03b7\u03b9', '\u1f96': '\u03b7\u03b9', '\u1f97': '\u03b7\u03b9', '\u1f98': '\u03b7\u03b9', '\u1f99': '\u03b7\u03b9', '\u1f9a': '\u03b7\u03b9',
    '\u1f9b': '\u03b7\u03b9', '\u1f9c': '\u03b7\u03b9', '\u1f9d': '\u03b7\u03b9', '\u1f9e': '\u03b7\u03b9', '\u1f9f': '\u03b7\u03b9', '\u1fa0': '\u03c9\u03b9',
    '\u1fa1': '\u03c9\u03b9', '\u1fa2': '\u03c9\u03b9', '\u1fa3': '\u03c9\u03b9', '\u1fa4': '\u03c9\u03b9', '\u1fa5': '\u03c9\u03b9', '\u1fa6': '\u03c9\u03b9',
    '\u1fa7': '\u03c9\u03b9', '\u1fa8': '\u03c9\u03b9', '\u1fa9': '\u03c9\u03b9', '\u1faa': '\u03c9\u03b9', '\u1fab': '\u03c9\u03b9', '\u1fac': '\u03c9\u03b9',
    '\u1fad': '\u03c9\u03b9', '\u1fae': '\u03c9\u03b9', '\u1faf': '\u03c9\u03b9', '\u1fb2': '\u03b1\u03b9', '\u1fb3': '\u03b1\u03b9', '\u1fb4': '\u03b1\u03b9',
    '\u1fb7': '\u03b1\u03b9', '\u1fbc': '\u03b1\u03b9', '\u1fc2': '\u03b7\u03b9', '\u1fc3': '\u03b7\u03b9', '\u1fc4': '\u03b7\u03b9', '\u1fc7': '\u03b7\u03b9',
    '\u1fcc': '\u03b7\u03b9', '\u1ff2': '\u03c9\u03b9', '\u1ff3': '\u03c9\u03b9', '\u1ff4': '\u03c9\u03b9', '\u1ff7': '\u03c9\u03b9', '\u1ffc': '\u03c9\u03b9',
    '\uab70': '\u13a0', '\uab71': '\u13a1', '\uab72': '\u13a2', '\uab73': '\u13a3', '\uab74': '\u13a4', '\uab75': '\u13a5',
    '\uab76': '\u13a6', '\uab77': '\u13a7', '\uab78': '\u13a8', '\uab79': '\u13a9', '\uab7a': '\u13aa', '\uab7b': '\u13ab',
    '\uab7c': '\u13ac', '\uab7d': '\u13ad', '\uab7e': '\u13ae', '\uab7f': '\u13af', '\uab80': '\u13b0', '\uab81': '\u13b1',
    '\uab82': '\u13b2', '\uab83': '\u13b3', '\uab84': '\u13b4', '\uab85': '\u13b5', '\uab86': '\u13b6', '\uab87': '\u13b7',
    '\uab88': '\u13b8', '\uab89': '\u13b9', '\uab8a': '\u13ba', '\uab8b': '\u13bb', '\uab8c': '\u13bc', '\uab8d': '\u13bd',
    '\uab8e': '\u13be', '\uab8f': '\u13bf', '\uab90': '\u13c0', '\uab91': '\u13c1', '\uab92': '\u13c2', '\uab93': '\u13c3',
    '\uab94': '\u13c4', '\uab95': '\u13c5', '\uab96': '\u13c6', '\uab97': '\u13c7', '\uab98': '\u13c8', '\uab99': '\u13c9',
    '\uab9a': '\u13ca', '\uab9b': '\u13cb', '\uab9c': '\u13cc', '\uab9d': '\u13cd', '\uab9e': '\u13ce', '\uab9f': '\u13cf',
    '\uaba0': '\u13d0', '\uaba1': '\u13d1', '\uaba2': '\u13d2', '\uaba3': '\u13d3', '\uaba4': '\u13d4', '\uaba5': '\u13d5',
    '\uaba6': '\u13d6', '\uaba7': '\u13d7', '\uaba8': '\u13d8', '\uaba9': '\u13d9', '\uabaa': '\u13da', '\uabab': '\u13db',
    '\uabac': '\u13dc', '\uabad': '\u13dd', '\uabae': '\u13de', '\uabaf': '\u13df', '\uabb0': '\u13e0', '\uabb1': '\u13e1',
    '\uabb2': '\u13e2', '\uabb3': '\u13e3', '\uabb4': '\u13e4', '\uabb5': '\u13e5', '\uabb6': '\u13e6', '\uabb7': '\u13e7',
    '\uabb8': '\u13e8', '\uabb9': '\u13e9', '\uabba': '\u13ea', '\uabbb': '\u13eb', '\uabbc': '\u13ec', '\uabbd': '\u13ed',
    '\uabbe': '\u13ee', '\uabbf': '\u13ef', '\ud835\uded3': '\u03c3', '\ud835\udf0d': '\u03c3', '\ud835\udf47': '\u03c3', '\ud835\udf81': '\u03c3',
    '\ud835\udfbb': '\u03c3'
    // fold-table-end
  };
  var MARKS = /\p{M}/gu;
  var folded = new Map();

  function fold(cp) {
    if (cp < 0x80) return String.fromCharCode(cp >= 65 && cp <= 90 ? cp + 32 : cp);
    var done = folded.get(cp);
    if (done !== undefined) return done;
    var ch = String.fromCodePoint(cp);
    var out = FOLD[ch];
    if (out === undefined) {
      out = '';
      var parts = ch.normalize('NFKD').replace(MARKS, '');
      for (var i = 0; i < parts.length;) {
        var c = String.fromCodePoint(parts.codePointAt(i));
        out += c.toLowerCase().normalize('NFKD').replace(MARKS, '');
        i += c.length;
      }
    }
    folded.set(cp, out);
    return out;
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
          word += f;
          for (var k = 0; k < f.length; k++) {
            var u = f.codePointAt(k);
            bytes += utf8Length(u);
            if (u > 0xFFFF) k++;
          }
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
             slides: 7, words: 8, status: 9, error: 10, pdf: 11};
  var SHOWN = [COL.file, COL.kind, COL.title, COL.author, COL.created, COL.modified,
               COL.slides, COL.words, COL.status];
  var NUMERIC = {7: true, 8: true};
  var PAGE_ROWS = 100;
  var SEARCH_INDEX = 'data/search.js';
  // Index words a search term may stand for (as a prefix) at most, and
  // hits listed at most: a one-letter search stays quick.
  var MAX_EXPANSION = 2000;
  var MAX_HITS_SHOWN = 200;
  // Characters of a slide's text shown before and after its first hit.
  var SNIPPET_BEFORE = 40, SNIPPET_AFTER = 120;
  // Other paths of an identical document named at most.
  var MAX_COPIES_SHOWN = 5;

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
        if (row[COL.pdf]) {
          // the document's PDF, when the site was built with --pdf
          var pdf = el('a', 'PDF', 'pdf');
          pdf.href = row[COL.pdf];
          pdf.type = 'application/pdf';
          td.appendChild(document.createTextNode(' '));
          td.appendChild(pdf);
        }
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

  // The text around the first hit of a slide, every hit in it marked.
  function snippet(text, terms) {
    var span = el('span', null, 'snippet');
    var words = splitWords(text).filter(function (w) {
      return terms.some(function (t) { return w.word.startsWith(t); });
    });
    var from = 0, to = Math.min(text.length, SNIPPET_BEFORE + SNIPPET_AFTER);
    if (words.length) {
      from = Math.max(0, words[0].start - SNIPPET_BEFORE);
      to = Math.min(text.length, words[0].start + SNIPPET_AFTER);
    }
    // whole words at the edges
    while (from > 0 && /\S/.test(text[from - 1])) from--;
    while (to < text.length && /\S/.test(text[to])) to++;
    function put(a, b) {
      if (b > a) span.appendChild(document.createTextNode(text.slice(a, b).replace(/\n/g, ' ')));
    }
    if (from > 0) span.appendChild(document.createTextNode('\u2026'));
    var at = from;
    words.forEach(function (w) {
      if (w.start < at || w.end > to) return;
      put(at, w.start);
      span.appendChild(el('mark', text.slice(w.start, w.end)));
      at = w.end;
    });
    put(at, to);
    if (to < text.length) span.appendChild(document.createTextNode('\u2026'));
    return span;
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
      var docs = new Set(r.hits.map(function (h) { return h[0]; })).size;
      var frag = document.createDocumentFragment();
      var group = null, groupRow = -1;
      r.hits.slice(0, MAX_HITS_SHOWN).forEach(function (h) {
        var row = rows[h[0]];
        if (h[0] !== groupRow) {
          groupRow = h[0];
          var li = el('li', null, 'doc');
          var a = el('a', row[COL.title] || row[COL.file]);
          a.href = row[COL.href];
          li.appendChild(a);
          li.appendChild(el('span', ' \u2014 ' + row[COL.file], 'where'));
          var copies = (index.copies || {})[h[0]];
          if (copies && copies.length) {
            var names = copies.slice(0, MAX_COPIES_SHOWN).map(function (c) {
              return rows[c][COL.file];
            });
            var more = copies.length - names.length;
            li.appendChild(el('p', 'The same document also at: ' + names.join(', ') +
                (more > 0 ? ' and ' + more + ' more' : ''), 'copies'));
          }
          group = el('ol', null, 'slides');
          li.appendChild(group);
          frag.appendChild(li);
        }
        var item = el('li', null, 'slide');
        var link = el('a', 'Slide ' + h[1]);
        link.href = row[COL.href] + '#slide-' + h[1] + '&mark=' + encodeURIComponent(terms.join(' '));
        item.appendChild(link);
        item.appendChild(document.createTextNode(': '));
        item.appendChild(snippet(((index.texts || [])[h[0]] || [])[h[1] - 1] || '', terms));
        group.appendChild(item);
      });
      list.appendChild(frag);
      // the time to the hits on the page, snippets included
      var ms = performance.now() - t0;
      status.textContent = '\u201c' + terms.join(' ') + '\u201d: ' +
          (r.hits.length === 1 ? '1 slide' : r.hits.length + ' slides') +
          ' in ' + (docs === 1 ? '1 document' : docs + ' documents') +
          (r.cut ? ' (a term matched too many words; make it longer)' : '') +
          (r.hits.length > MAX_HITS_SHOWN ? '; the first ' + MAX_HITS_SHOWN + ' shown' : '') +
          ' \u2014 ' + ms.toFixed(1) + ' ms';
      status.dataset.ms = ms.toFixed(3);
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
