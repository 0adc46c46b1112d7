"""The main of an end-to-end script: its options, the files it is given made absolute, and a Failure as its own report.

A script names the files it takes (each a required --name option, read as an absolute path, since the script
changes folders) and adds its other options; a Failure it raises is printed as "FAILED: ..." and ends it with
status 1, any other status is the one its run returns.
"""

import argparse
import os
import sys

from xwindow import Failure


def main(doc, run, paths, optional_paths=None, options=None):
    """Runs run(arguments) and exits with its status.

    doc: the script's docstring, whose first line describes it; paths: the names of the files it must be given;
    optional_paths: {name: help} of the files it may be given; options(parser): adds its other options.
    """
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    optional_paths = optional_paths or {}
    for name in paths:
        parser.add_argument("--" + name.replace("_", "-"), required=True)
    for name, text in optional_paths.items():
        parser.add_argument("--" + name.replace("_", "-"), help=text)
    if options:
        options(parser)
    arguments = parser.parse_args()
    for name in (*paths, *optional_paths):
        if getattr(arguments, name) is not None:
            setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    try:
        status = run(arguments)
    except Failure as failure:
        print("FAILED: %s" % failure)
        status = 1
    sys.exit(status)
