Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = -20
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(3) As Integer
Dim gsa(3) As Sprite
Const Limit = 23
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gb = Surface1.KeyTest(Key.Left)
  gd = 64.5
End Sub
Sub Surface1_NextFrame()
  If Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
  gsp.Group = gi
  gsp.Close
  gp = Make(Floor((Rnd() / 86127)))
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
