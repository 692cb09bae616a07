#!/usr/bin/env python3
"""Counts of one test layer for the summary of scripts/test.

Usage: bilan.py ctest JUNIT.xml | gtest GTEST.xml... | vitest REPORT.json | e2e LOG
Prints "passed failed skipped", then one line per skipped test: "name: reason".
"""
import json
import re
import sys
import xml.etree.ElementTree as ET


def ctest(chemin):
    racine = ET.parse(chemin).getroot()
    reussis = echecs = 0
    sautes = []
    for cas in racine.iter("testcase"):
        if cas.find("skipped") is not None:
            sortie = cas.findtext("system-out") or ""
            # GoogleTest writes "file:line: Skipped" then the reason given to GTEST_SKIP.
            raison = re.search(r"Skipped\s*\n(.+)", sortie)
            sautes.append((cas.get("name"), raison.group(1).strip() if raison else "no reason given"))
        elif cas.find("failure") is not None or cas.find("error") is not None:
            echecs += 1
        else:
            reussis += 1
    return reussis, echecs, sautes


def gtest(*chemins):
    """GoogleTest's own XML reports (--gtest_output=xml), one per test program."""
    reussis = echecs = 0
    sautes = []
    for chemin in chemins:
        for cas in ET.parse(chemin).getroot().iter("testcase"):
            nom = f"{cas.get('classname')}.{cas.get('name')}"
            if cas.find("failure") is not None:
                echecs += 1
            elif cas.get("result") == "skipped" or cas.find("skipped") is not None:
                saut = cas.find("skipped")
                raison = (saut.get("message") or "").split("\n")[-1] if saut is not None else ""
                sautes.append((nom, raison.strip() or "no reason given"))
            else:
                reussis += 1
    return reussis, echecs, sautes


def vitest(chemin):
    with open(chemin, encoding="utf-8") as f:
        r = json.load(f)
    sautes = [
        (t.get("fullName") or t.get("title"), "skipped in the test file")
        for fichier in r.get("testResults", [])
        for t in fichier.get("assertionResults", [])
        if t.get("status") in ("pending", "skipped", "todo")
    ]
    return r.get("numPassedTests", 0), r.get("numFailedTests", 0), sautes


def e2e(chemin):
    with open(chemin, encoding="utf-8", errors="replace") as f:
        lignes = f.read().splitlines()
    reussis = sum(1 for l in lignes if l.startswith("ok   "))
    echecs = sum(1 for l in lignes if l.startswith("FAIL "))
    sautes = [tuple(l[5:].split(": ", 1)) if ": " in l else (l[5:], "") for l in lignes if l.startswith("skip ")]
    return reussis, echecs, sautes


if __name__ == "__main__":
    genre, chemins = sys.argv[1], sys.argv[2:]
    try:
        reussis, echecs, sautes = {"ctest": ctest, "gtest": gtest, "vitest": vitest, "e2e": e2e}[genre](*chemins)
    except (OSError, ValueError, ET.ParseError):
        print("- - -")
        sys.exit(0)
    print(reussis, echecs, len(sautes))
    for nom, raison in sautes:
        print(f"{nom}: {raison}")
