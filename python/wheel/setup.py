# SPDX-License-Identifier: MIT
"""The wheel carries compiled code: it is tagged for this interpreter and platform."""

from setuptools import setup
from setuptools.dist import Distribution


class BinaryDistribution(Distribution):
    def has_ext_modules(self) -> bool:
        return True


setup(distclass=BinaryDistribution)
