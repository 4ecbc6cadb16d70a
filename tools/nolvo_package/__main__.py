"""python3 tools/nolvo_package ... or PYTHONPATH=tools python3 -m nolvo_package ..."""
import os
import sys

if not __package__:
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from nolvo_package.cli import main
else:
    from .cli import main

sys.exit(main())
