#!/bin/sh
# Stands in for the browser in a Wine prefix of ours (tests, make run, make bench):
# opens nothing and writes down the address it is handed, in pages.log beside the link
# to this script that the prefix names as its browser.
printf '%s\n' "$*" >>"$(dirname "$0")/pages.log"
