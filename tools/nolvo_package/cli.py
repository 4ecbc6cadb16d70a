"""Command line of the package tool.

  inspect PACKAGE [--json]        header, configuration, files and weight records
  weights FILE                    records of a native weight file
  extract PACKAGE OUT_DIR         writes each file as OUT_DIR/<fileUid>
  build -c CONFIG.json -f NAME=PATH[:FILENAME] ... [--encrypt NAME] -o OUT
"""

import argparse
import json
import os
import re
import sys
from typing import List

from .package import PackageFile, PackageFormatError, build_package, read_package
from .weights import WeightFormatError, read_weights

_SAFE_NAME = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9._-]{0,254}$")


def _weights_summary(data: bytes):
    try:
        return [f"{key}: {value.describe()}" for key, value in read_weights(data).items()]
    except WeightFormatError:
        return None


def _inspect(args) -> int:
    with open(args.package, "rb") as f:
        data = f.read()
    package = read_package(data)
    entries = package.files_map
    report = {
        "identifier": package.identifier.decode("latin-1"),
        "bytes": len(data),
        "headerSize": package.header_size,
        "config": package.config,
        "files": [],
    }
    for entry in entries:
        uid = entry["fileUid"]
        content = package.files[uid]
        item = {k: entry.get(k) for k in ("name", "fileName", "fileUid", "size", "encrypted") if k in entry}
        item["plainBytes"] = len(content)
        records = _weights_summary(content) if str(entry.get("fileName", "")).endswith(".thw") else None
        if records is not None:
            item["weights"] = records
        report["files"].append(item)
    if args.json:
        json.dump(report, sys.stdout, indent=2, ensure_ascii=False)
        print()
        return 0
    print(f"identifier  {report['identifier']}")
    print(f"bytes       {report['bytes']}  (header {package.header_size})")
    print("config      " + json.dumps(package.config, indent=2, ensure_ascii=False).replace("\n", "\n            "))
    for item in report["files"]:
        flag = " encrypted" if item.get("encrypted") else ""
        print(f"file {item.get('name')!s:<16} {item.get('fileName')!s:<24} {item['fileUid']} "
              f"{item['plainBytes']} bytes{flag}")
        for line in item.get("weights", []):
            print(f"    {line}")
    return 0


def _weights(args) -> int:
    for key, value in read_weights(args.file).items():
        print(f"{key}: {value.describe()}")
    return 0


def _extract(args) -> int:
    with open(args.package, "rb") as f:
        package = read_package(f.read())
    os.makedirs(args.out_dir, exist_ok=True)
    for uid, content in package.files.items():
        # fileUids come from the package: never let one steer the path.
        if not _SAFE_NAME.match(uid):
            print(f"skipping a file whose fileUid is not a plain name: {uid!r}", file=sys.stderr)
            continue
        with open(os.path.join(args.out_dir, uid), "wb") as f:
            f.write(content)
        print(os.path.join(args.out_dir, uid))
    return 0


def _build(args) -> int:
    with open(args.config, "rb") as f:
        config = json.loads(f.read())
    files: List[PackageFile] = []
    for spec in args.file:
        name, sep, rest = spec.partition("=")
        if not sep:
            raise SystemExit(f"--file expects NAME=PATH[:FILENAME], got {spec!r}")
        path, _, file_name = rest.partition(":")
        with open(path, "rb") as f:
            data = f.read()
        files.append(PackageFile(name=name, data=data, file_name=file_name or os.path.basename(path),
                                 encrypted=True if name in args.encrypt else None))
    with open(args.output, "wb") as f:
        f.write(build_package(config, files, identifier=args.identifier))
    return 0


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="nolvo_package", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("inspect", help="show a package")
    p.add_argument("package")
    p.add_argument("--json", action="store_true", help="machine-readable report")
    p.set_defaults(run=_inspect)
    p = sub.add_parser("weights", help="show a native weight file")
    p.add_argument("file")
    p.set_defaults(run=_weights)
    p = sub.add_parser("extract", help="write a package's files into a folder")
    p.add_argument("package")
    p.add_argument("out_dir")
    p.set_defaults(run=_extract)
    p = sub.add_parser("build", help="write a package")
    p.add_argument("-c", "--config", required=True, help="configuration JSON; file entries are completed by name")
    p.add_argument("-f", "--file", action="append", default=[], help="NAME=PATH[:FILENAME], in payload order")
    p.add_argument("--encrypt", action="append", default=[], help="NAME of a file to encipher")
    p.add_argument("--identifier", help="40-character identifier (default: SHA-1 of the configuration)")
    p.add_argument("-o", "--output", required=True)
    p.set_defaults(run=_build)
    args = parser.parse_args(argv)
    try:
        return args.run(args)
    except (PackageFormatError, WeightFormatError, OSError) as e:
        print(f"nolvo_package: {e}", file=sys.stderr)
        return 1
