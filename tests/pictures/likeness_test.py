# SPDX-License-Identifier: Apache-2.0
"""The two figures of likeness.py on pictures whose figures are known."""
import os
import sys

import numpy as np
import pytest
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import likeness  # noqa: E402


def picture(seed=1, size=(64, 48)):
    rng = np.random.default_rng(seed)
    return Image.fromarray(rng.integers(0, 256, (size[1], size[0], 3), dtype=np.uint8), "RGB")


def plain(rgb, size=(64, 48)):
    return Image.new("RGB", size, rgb)


def test_a_picture_is_like_itself():
    a = picture()
    assert likeness.ssim(a, a) == pytest.approx(1.0)
    assert likeness.delta_e(a, a) == pytest.approx(0.0, abs=1e-9)


def test_ssim_falls_with_the_structure_and_goes_negative_for_the_inverse():
    a = picture()
    noisy = Image.blend(a, picture(seed=2), 0.3)
    inverse = Image.fromarray(255 - np.asarray(a), "RGB")
    assert 0.2 < likeness.ssim(a, noisy) < 0.95
    assert likeness.ssim(a, inverse) < 0


@pytest.mark.parametrize("first,second,expected", [
    ((255, 255, 255), (0, 0, 0), 100.0),            # L* 100 against 0
    ((255, 0, 0), (255, 255, 255), 114.53),         # red: L* 53.24, a* 80.09, b* 67.20
    ((128, 128, 128), (119, 119, 119), 3.55),       # L* 53.59 against 50.04
])
def test_delta_e_of_plain_colours(first, second, expected):
    assert likeness.delta_e(plain(first), plain(second)) == pytest.approx(expected, abs=0.01)


def test_delta_e_is_the_mean_over_the_grid():
    # one cell of the 16 x 12 grid black, the rest white: 100 / 192
    a = plain((255, 255, 255), (160, 120))
    b = a.copy()
    b.paste((0, 0, 0), (0, 0, 10, 10))
    assert likeness.delta_e(a, b) == pytest.approx(100 / 192, abs=1e-6)


def test_a_transparent_picture_is_taken_on_white(tmp_path):
    p = tmp_path / "clear.png"
    Image.new("RGBA", (20, 10), (0, 0, 0, 0)).save(p)
    assert likeness.load(p).getpixel((3, 3)) == (255, 255, 255)
    assert likeness.load(p, (40, 20)).size == (40, 20)
