#!/usr/bin/env python3
# Makes the installed pages from the sources the project already keeps, so that they
# cannot drift from it: the man pages (the runner's from its own --help, the others
# from the guides in docs/, through pandoc and packaging/man/man.lua) and the runner's
# bash and zsh completions (from its --help). Run by the build; see cmake/ZelvoInstall.cmake.
#
#   pages.py man PAGE OUT.gz --version V [--pandoc PANDOC] [--runner ZELVO_CLI] [--docs FOLDER]
#   pages.py completion --runner ZELVO_CLI --bash OUT --zsh OUT
import argparse
import gzip
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Every page: its section, its one line for whatis (the runner's is the first line of
# its --help), its synopsis (markdown) and where the rest comes from ("help" for the
# runner's --help, else a guide of docs/).
PAGES = {
    "zelvo-cli": (1, None,
                  "**zelvo-cli** \\[*OPTION*\\]...\n\n**python3 -m zelvo** \\[*OPTION*\\]...", "help"),
    "zelvo": (1, "the Zelvo Ape Simulation's desktop app",
              "**zelvo** \\[*FILE*\\]...\n\n**zelvo --measure** *SECONDS* \\[**--paused**\\] \\[*FILE*\\]",
              "desktop.md"),
    "zelvo-script": (7, "the script language that drives the apes of the Zelvo Ape Simulation", None,
                     "scripting.md"),
    "zelvo-files": (5, "the simulation files, XML export and checkpoints of the Zelvo Ape Simulation", None,
                    "files.md"),
}


def see_also(page, docs):
    """The SEE ALSO section's text: the other pages and the installed guides."""
    pages = ", ".join("**%s**(%d)" % (name, PAGES[name][0]) for name in PAGES if name != page)
    guides = ", ".join(sorted(name for name in os.listdir(docs) if name.endswith(".md")))
    return (pages + "\n\nThe guides, with pictures and worked examples, are installed with the examples "
            "under *share/doc/zelvo* of the installation's prefix (*/usr/share/doc/zelvo* for the Debian "
            "package): README.md and docs/ (" + escape(guides) + ").")

# The options of the runner whose values are words, with the words they take. The
# runner's own checks are the authority: the install test runs each word through it.
CHOICES = {
    "--brain-mode": ["fear", "desire", "normal"],
    "--movie-view": ["both", "terrain", "map"],
}


def runner_help(runner):
    """The runner's --help as (description paragraph, [(names, value, text, group)]):
    the options in their order, each with the heading of its group ("" for the first)."""
    text = subprocess.run([runner, "--help"], check=True, capture_output=True, text=True).stdout
    lines = text.splitlines()
    usage = next(i for i, line in enumerate(lines) if line.startswith("Usage:"))
    description = " ".join(line.strip() for line in lines[:usage] if line.strip())
    start = next(i for i, line in enumerate(lines) if line.rstrip().lower() == "options:")
    options = []
    group = ""
    for line in lines[start + 1:]:
        match = re.match(r"^  (\S.*?)(?:\s{2,}(\S.*))?$", line)
        if re.match(r"^\S.*:$", line):
            group = line[:-1].strip()
            continue
        if not match:
            if line.strip():
                sys.exit("pages.py: cannot read this line of zelvo-cli --help: " + line)
            continue
        usage, help_text = match.group(1), match.group(2) or ""
        names, _, value = usage.partition(" ")
        options.append((names.split(","), value.strip(), help_text.strip(), group))
    if not options:
        sys.exit("pages.py: zelvo-cli --help lists no options")
    return description, options


def escape(text):
    """Markdown text that pandoc reads back as `text` itself."""
    return re.sub(r"([\\`*_{}\[\]()<>#+\-.!|~^$@'\"=])", r"\\\1", text)


def runner_markdown(runner):
    """The runner's whatis line and the sections its --help gives."""
    description, options = runner_help(runner)
    whatis, _, rest = description.partition(". ")
    whatis = whatis.removeprefix("zelvo-cli:").strip()
    out = ["## DESCRIPTION", "", escape(rest), "", "## OPTIONS", ""]
    group = ""
    for names, value, help_text, in_group in options:
        if in_group != group:
            group = in_group
            out += ["### " + escape(group), ""]
        term = ", ".join("**" + escape(n) + "**" for n in names)
        if value:
            term += " *" + escape(value) + "*"
        out += [term, ":   " + escape(help_text), ""]
    return whatis, "\n".join(out) + "\n"


def guide_markdown(path):
    """A guide with its title line dropped and its headings one level up, so that its
    sections are the page's."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    first, _, rest = text.partition("\n")
    if not first.startswith("# "):
        sys.exit("pages.py: %s does not open with its title" % path)
    return rest


def make_man(args):
    section, whatis, synopsis, source = PAGES[args.page]
    if source == "help":
        whatis, body = runner_markdown(args.runner)
    # The page's own sections are level 2, as the guides' are, and pandoc moves every
    # heading one level up: NAME, DESCRIPTION and a guide's sections stand side by side.
    head = ["## NAME", "", escape(args.page) + " \\- " + escape(whatis), ""]
    if synopsis:
        head += ["## SYNOPSIS", "", synopsis, ""]
    if source == "help":
        reader = "markdown"
    else:
        head += ["## DESCRIPTION", ""]
        body = guide_markdown(os.path.join(args.docs, source))
        reader = "gfm"
    tail = ["", "## SEE ALSO", "", see_also(args.page, args.docs), ""]
    document = "\n".join(head) + "\n" + body + "\n" + "\n".join(tail)
    command = [args.pandoc, "--standalone", "--from", reader, "--to", "man", "--shift-heading-level-by=-1",
               "--lua-filter", os.path.join(HERE, "man", "man.lua"),
               "--metadata", "title=" + args.page.upper(), "--metadata", "section=%d" % section,
               "--metadata", "header=Zelvo Ape Simulation", "--metadata", "footer=zelvo " + args.version,
               "--metadata", "date="]
    page = subprocess.run(command, input=document, check=True, capture_output=True, text=True).stdout
    write_gzip(args.out, page)


def write_gzip(path, text):
    """Writes `text` gzipped with no name or time inside, so that builds are repeatable."""
    with open(path + ".tmp", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as f:
            f.write(text.encode("utf-8"))
    os.replace(path + ".tmp", path)


def short(text):
    """The first clause of an option's help, for a completion menu."""
    return re.split(r"[;(]|\. ", text)[0].strip().rstrip(".:")


def make_completion(args):
    _, options = runner_help(args.runner)
    words = [n for names, _, _, _ in options for n in names]
    files = [n for names, value, _, _ in options for n in names if value == "FILE"]
    folders = [n for names, value, _, _ in options for n in names if value == "DIR"]
    unknown = set(CHOICES) - set(words)
    if unknown:
        sys.exit("pages.py: zelvo-cli no longer has " + ", ".join(sorted(unknown)))
    valued = [n for names, value, _, _ in options for n in names
              if value and value not in ("FILE", "DIR") and n not in CHOICES]
    bash = ["# bash completion for zelvo-cli, made from its --help when the project was built.",
            "_zelvo_cli() {",
            "  local cur prev words cword",
            "  _init_completion || return",
            "  case $prev in"]
    if files:
        bash.append("    %s) _filedir; return ;;" % "|".join(files))
    if folders:
        bash.append("    %s) _filedir -d; return ;;" % "|".join(folders))
    for name, choices in CHOICES.items():
        bash.append("    %s) COMPREPLY=($(compgen -W '%s' -- \"$cur\")); return ;;" % (name, " ".join(choices)))
    if valued:
        bash.append("    %s) return ;;" % "|".join(valued))
    bash += ["  esac",
             "  COMPREPLY=($(compgen -W '%s' -- \"$cur\"))" % " ".join(words),
             "}",
             "complete -F _zelvo_cli zelvo-cli",
             ""]
    with open(args.bash, "w", encoding="utf-8") as f:
        f.write("\n".join(bash))

    zsh = ["#compdef zelvo-cli", "# zsh completion for zelvo-cli, made from its --help when the project was built.",
           "_arguments \\"]
    for names, value, help_text, _ in options:
        described = short(help_text).replace("\\", "\\\\").replace("[", "\\[").replace("]", "\\]")
        for name in names:
            entry = "%s[%s]" % (name, described)
            if value == "FILE":
                entry += ":file:_files"
            elif value == "DIR":
                entry += ":folder:_files -/"
            elif name in CHOICES:
                entry += ":%s:(%s)" % (value.replace(":", "\\:"), " ".join(CHOICES[name]))
            elif value:
                entry += ":%s: " % value.replace(":", "\\:")
            zsh.append("  '%s' \\" % entry.replace("'", "'\\''"))
    zsh[-1] = zsh[-1][:-2]
    with open(args.zsh, "w", encoding="utf-8") as f:
        f.write("\n".join(zsh) + "\n")


def main():
    parser = argparse.ArgumentParser(description="Makes the man pages and completions of the project.")
    commands = parser.add_subparsers(dest="command", required=True)
    man = commands.add_parser("man")
    man.add_argument("page", choices=sorted(PAGES))
    man.add_argument("out")
    man.add_argument("--pandoc", default="pandoc")
    man.add_argument("--version", required=True)
    man.add_argument("--runner")
    man.add_argument("--docs", default=os.path.join(HERE, "..", "docs"))
    completion = commands.add_parser("completion")
    completion.add_argument("--runner", required=True)
    completion.add_argument("--bash", required=True)
    completion.add_argument("--zsh", required=True)
    args = parser.parse_args()
    if args.command == "man":
        if PAGES[args.page][3] == "help" and not args.runner:
            parser.error("the page %s needs --runner" % args.page)
        make_man(args)
    else:
        make_completion(args)


if __name__ == "__main__":
    main()
