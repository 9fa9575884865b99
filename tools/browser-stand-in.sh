#!/bin/sh
# Stands in for the browser in a Wine prefix of ours (tests, make run, make bench):
# opens nothing and writes down the address it is handed, in pages.log beside the
# prefix (Wine hands its programs' WINEPREFIX on to the browser it starts).
printf '%s\n' "$*" >>"$(dirname "$WINEPREFIX")/pages.log"
