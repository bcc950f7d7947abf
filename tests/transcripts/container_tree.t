# Moving through a container's tree with paths: the saved current entry is
# restored on open, "..", "\", ".", relative and absolute paths, case, and
# the failures of paths that go nowhere.
setup: cp "$SOURCE_DIR/tests/store/fixtures/format1.zoz" tree.zoz
setup: cp "$SOURCE_DIR/tests/store/fixtures/format3.zoz" docs.zoz
--- input
open tree
cd ..
cd ..
cd BETA
cd gamma
cd \
cd\beta\gamma
cd.
cd...
cd beta\nothere
cd \beta\gamma\deeper
cd ..x
pass
open docs
cd docs
cd notes
stat
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
open tree
[tree.zoz V1.2]  records:0  entries:2  top:1  2010-06-15 13:45:30
\beta\gamma  records: 0  bytes: 0  children: 0  2010-06-15 13:45:30
\beta\gamma>cd ..
\beta  records: 0  bytes: 60  children: 1  2010-06-15 13:45:30
\beta>cd ..
\>cd BETA
\beta  records: 0  bytes: 60  children: 1  2010-06-15 13:45:30
\beta>cd gamma
\beta\gamma  records: 0  bytes: 0  children: 0  2010-06-15 13:45:30
\beta\gamma>cd \
\>cd\beta\gamma
\beta\gamma  records: 0  bytes: 0  children: 0  2010-06-15 13:45:30
\beta\gamma>cd.
\beta\gamma  records: 0  bytes: 0  children: 0  2010-06-15 13:45:30
\beta\gamma>cd...
\>cd beta\nothere
beta\nothere
No such entry.
\>cd \beta\gamma\deeper
\beta\gamma\deeper
No such entry.
\>cd ..x
..x
No such entry.
\>pass
  ** A password needs a container of format 2 or 3 and a current entry.
\>open docs
[docs.zoz V2.0]  222  records:1  entries:2  top:1  2010-06-15 13:45:30
\>cd docs
\docs  records: 1  bytes: 148  children: 1  2010-06-15 13:45:30
\docs>cd notes
\docs\notes  records: 0  bytes: 0  children: 0  2010-06-15 13:45:30
\docs\notes>stat
[docs.zoz V2.0]  222  records:1  entries:2  top:1  2010-06-15 13:45:30
\docs\notes  records: 0  bytes: 0  children: 0  2010-06-15 13:45:30
File Path : docs.zoz   ID = 3
\docs\notes>quit
