# Protecting an entry: the password prompt shows only mask characters, the
# entry asks for it when named by a path, a wrong one is refused, its
# children are hidden on a path, and the container reopens at the top
# level when the saved current entry is protected.
setup: cp "$SOURCE_DIR/tests/store/fixtures/format3.zoz" docs.zoz
--- input
open docs
cd docs
pass
s3cret
cd \
cd docs\notes
cd docs
wrong
cd docs
s3cret
cd notes
close
open docs
cd docs
s3cret
pass

cd \
cd docs
stat
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
open docs
[docs.zoz V2.0]  222  records:1  entries:2  top:1  2010-06-15 13:45:30
\>cd docs
\docs  records: 1  bytes: 148  children: 1  2010-06-15 13:45:30
\docs>pass
  ** A password is a lock inside the program, not encryption: anyone with the
     file can read its records and open the entry without it.  For secrecy
     keep the container on an encrypted disk, or encrypt the file itself.
docs Password:******
\docs>cd \
\>cd docs\notes
docs\notes
No such entry.
\>cd docs
docs Password:*****
Incorrect password !
\>cd docs
docs Password:******
\docs  records: 1  bytes: 148  children: 1  2010-06-15 13:45:30
\docs>cd notes
\docs\notes  records: 0  bytes: 0  children: 0  2010-06-15 13:45:30
\docs\notes>close
open docs
[docs.zoz V2.0]  222  records:1  entries:2  top:1  2010-06-15 13:45:30
\>cd docs
docs Password:******
\docs  records: 1  bytes: 148  children: 1  2010-06-15 13:45:30
\docs>pass
docs Password:
\docs>cd \
\>cd docs
\docs  records: 1  bytes: 148  children: 1  2010-06-15 13:45:30
\docs>stat
[docs.zoz V2.0]  222  records:1  entries:2  top:1  2010-06-15 13:45:30
\docs  records: 1  bytes: 148  children: 1  2010-06-15 13:45:30
File Path : docs.zoz   ID = 3
\docs>quit
