Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 43825
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(2) As Integer
Dim gsa(3) As Sprite
Const Limit = 27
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
  ga(Limit) = (((3 * gi) \ Twice(gi)) Mod Limit)
  Touch gsa(2)
  ga((Twice(Twice(&h7F)) \ RGB(gi And 255, 0, 0))) = 95727
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  Print Mid(Str(ga(5)), 1 + Abs(Abs(RGB(gi And 255, 0, 0)) Mod 4))
  gi = (Surface1.ScrollX \ Limit)
  gd = Sin(Surface1.ScrollX)
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
