# SPDX-License-Identifier: Apache-2.0
"""How alike two renderings of a page are, as the picture test judges them.

Two figures, both taken at the reference's size on white:
- ssim: the structural similarity of the grey images, 7 x 7 pixel window
  (uniform weights, sample covariance, the window's centre kept inside the
  picture), 1.0 for the same picture;
- delta_e: the mean CIE76 colour difference of the picture cut into a
  16 x 12 grid of cells, each cell's mean colour taken in CIELAB (sRGB, D65);
  0 for the same colours, about 2.3 for a difference a person just sees.
"""
import numpy as np
from PIL import Image

WINDOW = 7
GRID = (16, 12)  # cells across, cells down


def load(path, size=None):
    """The picture at `path` as RGB on white, resized to `size` (w, h) if given."""
    im = Image.open(path)
    im.load()
    if im.mode in ("RGBA", "LA", "P", "PA"):
        im = im.convert("RGBA")
        white = Image.new("RGBA", im.size, (255, 255, 255, 255))
        im = Image.alpha_composite(white, im)
    im = im.convert("RGB")
    if size is not None and im.size != tuple(size):
        im = im.resize(tuple(size), Image.LANCZOS)
    return im


def _window_mean(a):
    """Mean of every WINDOW x WINDOW block whose centre lies WINDOW//2 inside."""
    c = np.cumsum(np.cumsum(a, axis=0), axis=1)
    c = np.pad(c, ((1, 0), (1, 0)))
    w = WINDOW
    s = c[w:, w:] - c[:-w, w:] - c[w:, :-w] + c[:-w, :-w]
    return s / (w * w)


def ssim(a, b):
    """SSIM of the grey images of two RGB pictures of one size."""
    x = np.asarray(a.convert("L"), dtype=np.float64)
    y = np.asarray(b.convert("L"), dtype=np.float64)
    if x.shape != y.shape:
        raise ValueError("pictures of different sizes: %s and %s" % (x.shape, y.shape))
    n = WINDOW * WINDOW
    cov = n / (n - 1.0)
    ux, uy = _window_mean(x), _window_mean(y)
    vx = cov * (_window_mean(x * x) - ux * ux)
    vy = cov * (_window_mean(y * y) - uy * uy)
    vxy = cov * (_window_mean(x * y) - ux * uy)
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    s = ((2 * ux * uy + c1) * (2 * vxy + c2)) / ((ux * ux + uy * uy + c1) * (vx + vy + c2))
    return float(s.mean())


def _lab(rgb):
    """CIELAB of sRGB colours (rows of 0..255 values), D65 white."""
    c = np.asarray(rgb, dtype=np.float64) / 255.0
    c = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    m = np.array([[0.4124564, 0.3575761, 0.1804375],
                  [0.2126729, 0.7151522, 0.0721750],
                  [0.0193339, 0.1191920, 0.9503041]])
    xyz = c @ m.T / np.array([0.95047, 1.0, 1.08883])
    e = 216 / 24389
    k = 24389 / 27
    f = np.where(xyz > e, np.cbrt(xyz), (k * xyz + 16) / 116)
    return np.stack([116 * f[:, 1] - 16, 500 * (f[:, 0] - f[:, 1]), 200 * (f[:, 1] - f[:, 2])],
                    axis=1)


def cell_means(im):
    """Mean RGB of each cell of the GRID, row by row."""
    a = np.asarray(im, dtype=np.float64)
    h, w = a.shape[:2]
    cols, rows = GRID
    xs = np.linspace(0, w, cols + 1).round().astype(int)
    ys = np.linspace(0, h, rows + 1).round().astype(int)
    return np.array([a[ys[r]:ys[r + 1], xs[c]:xs[c + 1]].reshape(-1, 3).mean(axis=0)
                     for r in range(rows) for c in range(cols)])


def delta_e(a, b):
    """Mean CIE76 difference of the GRID's cell means of two RGB pictures."""
    la, lb = _lab(cell_means(a)), _lab(cell_means(b))
    return float(np.sqrt(((la - lb) ** 2).sum(axis=1)).mean())


def compare(reference_path, candidate_path):
    """(ssim, delta_e) of a candidate picture against the reference, at its size."""
    ref = load(reference_path)
    cand = load(candidate_path, ref.size)
    return ssim(ref, cand), delta_e(ref, cand)
